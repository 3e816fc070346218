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

    using SaveAnswer = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter)>;

    /// The chosen file's path; empty when the user cancelled.
    static QString OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    /// Answers every later question instead of the dialog; an empty answer brings the dialog back.
    static void SetAnswer(Answer answer);

    /// A modal save dialog with `default_suffix` (without the dot) appended to a bare name; the
    /// first selected file, or empty when cancelled.
    static QString SaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                            const QString& default_suffix);
    static void SetSaveAnswer(SaveAnswer answer);
};

}  // namespace zerlin
