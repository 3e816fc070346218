#pragma once
#include <QStandardPaths>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace zerlin {

/// The one way the editor asks the user for a file to open or save or a folder, so that tests can
/// answer in place of the system dialog and every dialog reads the same. GUI thread only.
class FileChooser final {
public:
    using Answer = std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                                         const QString& filter)>;

    FileChooser() = delete;

    using SaveAnswer = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter)>;

    /// Where a file dialog starts: `stored` (the folder used last) while it exists, else the
    /// user's `fallback` folder (music, documents), else the home folder. Never a folder that is
    /// not there: the dialog would take its name for the file name.
    static QString StartFolder(const QString& stored, QStandardPaths::StandardLocation fallback);

    /// The chosen file's path; empty when the user cancelled.
    static QString OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    /// Answers every later question instead of the dialog; an empty answer brings the dialog back.
    static void SetAnswer(Answer answer);

    /// A modal save dialog with `default_suffix` (without the dot) appended to a bare name; the
    /// first selected file, or empty when cancelled. `folder` may end in a file name to suggest.
    static QString SaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                            const QString& default_suffix);
    static void SetSaveAnswer(SaveAnswer answer);

    /// A modal folder dialog starting in `start`; the chosen folder, or empty when cancelled.
    static QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);

    /// Qt's own dialog lists a folder's type and every date as the system locale has them, which
    /// is English on most machines: this makes them read in Chinese.
    static void LocalizeColumns(QFileDialog* dialog);
};

}  // namespace zerlin
