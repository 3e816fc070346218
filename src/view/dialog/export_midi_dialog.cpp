#include "view/dialog/export_midi_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"

namespace zerlin {

ExportMidiDialog::ExportMidiDialog(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("导出midi"));
    auto* form = new QFormLayout;
    name_edit_ = new QLineEdit(this);
    name_edit_->setObjectName(QStringLiteral("name_edit"));
    folder_edit_ = new QLineEdit(this);
    folder_edit_->setObjectName(QStringLiteral("folder_edit"));
    form->addRow(tr("文件名"), name_edit_);
    form->addRow(tr("保存位置"), folder_edit_);
    auto* confirm = dialog_look::MakeButton(tr("确认"), QStringLiteral("confirm_bt"), true, this);
    auto* cancel = dialog_look::MakeButton(tr("取消"), QStringLiteral("cancel_bt"), false, this);
    connect(confirm, &QPushButton::clicked, this, &ExportMidiDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void ExportMidiDialog::Confirm() {
    const QString name = name_edit_->text().trimmed();
    const QString folder = folder_edit_->text().trimmed();
    if (name.isEmpty() || folder.isEmpty()) {
        return;
    }
    emit postSettingResult(name, folder);
    accept();
}

}  // namespace zerlin
