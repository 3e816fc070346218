#include "view/dialog/task_setting_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"

namespace zerlin {
DryLimitDialog::DryLimitDialog(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("提示"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("音频时长需在5秒到5分钟之间"), this));
    auto* ok = dialog_look::MakeButton(tr("知道了"), QStringLiteral("ok_bt"), true, this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

DryToMidiDialog::DryToMidiDialog(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("人声转midi"));
    auto* layout = new QVBoxLayout(this);
    pitch_line_box_ = new QCheckBox(tr("应用音高线"), this);
    layout->addWidget(pitch_line_box_);
    auto* start = dialog_look::MakeButton(tr("开始"), QStringLiteral("start_bt"), true, this);
    connect(start, &QPushButton::clicked, this, &DryToMidiDialog::Start);
    layout->addWidget(start, 0, Qt::AlignRight);
}

void DryToMidiDialog::Start() {
    emit StartCovert(pitch_line_box_->isChecked());
    accept();
}

VocalBgmSeparateDialog::VocalBgmSeparateDialog(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("人声伴奏分离"));
    auto* form = new QFormLayout;
    folder_edit_ = new QLineEdit(this);
    format_box_ = new QComboBox(this);
    format_box_->addItems({QStringLiteral("wav"), QStringLiteral("mp3")});
    form->addRow(tr("保存位置"), folder_edit_);
    form->addRow(tr("格式"), format_box_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* confirm = dialog_look::MakeButton(tr("确认"), QStringLiteral("confirm_bt"), true, this);
    connect(confirm, &QPushButton::clicked, this, &VocalBgmSeparateDialog::Confirm);
    layout->addWidget(confirm, 0, Qt::AlignRight);
}

void VocalBgmSeparateDialog::Confirm() {
    const QString folder = folder_edit_->text().trimmed();
    if (folder.isEmpty()) {
        return;
    }
    emit postSettingResult(folder, format_box_->currentText());
    accept();
}

}  // namespace zerlin
