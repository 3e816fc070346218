#include "view/dialog/file_chooser.h"

#include <QFileDialog>

#include <utility>

namespace zerlin {

namespace {

FileChooser::Answer& InstalledAnswer() {
    static FileChooser::Answer answer;
    return answer;
}

}  // namespace

QString FileChooser::OpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    if (const Answer& answer = InstalledAnswer()) {
        return answer(parent, title, folder, filter);
    }
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void FileChooser::SetAnswer(Answer answer) { InstalledAnswer() = std::move(answer); }

}  // namespace zerlin
