#pragma once
#include <QString>

namespace zerlin {

/// The lyrics of the open work as one text, submitted with the AI-content label: the debug text of
/// every singing pattern that holds notes, track by track. Empty without a work or notes. GUI thread.
QString CollectWorkLyricText();

}  // namespace zerlin
