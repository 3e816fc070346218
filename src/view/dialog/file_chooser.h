#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace zerlin {

/// The one way the editor asks the user for a file to open, so that tests can answer in place of
/// the system dialog. GUI thread only.
class FileChooser final {
public:
    using Answer = std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                                         const QString& filter)>;

    FileChooser() = delete;

    /// The chosen file's path; empty when the user cancelled.
    static QString OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    /// Answers every later question instead of the dialog; an empty answer brings the dialog back.
    static void SetAnswer(Answer answer);
};

}  // namespace zerlin
