#pragma once
#include <QList>
#include <QString>

#include <memory>

namespace zerlin {

class Document;
class SingPattern;

/// The singing patterns of `document`'s work that hold notes, track by track. Empty without a
/// work. GUI thread.
QList<std::shared_ptr<SingPattern>> SingPatternsWithNotes(const Document& document);

/// The lyrics of `document`'s work as one text, submitted with the AI-content label: the debug
/// text of every singing pattern that holds notes, track by track. Empty without a work or notes.
/// GUI thread.
QString CollectWorkLyricText(const Document& document);

}  // namespace zerlin
