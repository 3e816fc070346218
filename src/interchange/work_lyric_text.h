#pragma once
#include <QList>
#include <QString>

#include <memory>

namespace zerlin {

class SingPattern;

/// The open work's singing patterns that hold notes, track by track. Empty without a work. GUI thread.
QList<std::shared_ptr<SingPattern>> SingPatternsWithNotes();

/// The lyrics of the open work as one text, submitted with the AI-content label: the debug text of
/// every singing pattern that holds notes, track by track. Empty without a work or notes. GUI thread.
QString CollectWorkLyricText();

}  // namespace zerlin
