#include "view/dialog/bpm_setting_dialog.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "models/model_provider.h"

namespace zerlin {

namespace {

constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 400.0;

}  // namespace

BPMSettingDialog::BPMSettingDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("曲速设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 150);
    setStyleSheet(QStringLiteral("background-color:#24282C;color:white;"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("曲速"), this));
    bpm_et_ = new QLineEdit(this);
    bpm_et_->setObjectName(QStringLiteral("bpm_et_"));
    bpm_et_->setFixedWidth(46);
    bpm_et_->setMaxLength(5);
    auto* validator = new QDoubleValidator(kMinBpm, kMaxBpm, 1, bpm_et_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    bpm_et_->setValidator(validator);
    bpm_et_->setText(QString::number(
        ModelProvider::GetInstance()->GetSettingDouble("preferences", "preferences_bpm", 120), 'f', 1));
    row->addWidget(bpm_et_);
    row->addWidget(new QLabel(tr("数字调节范围为：30~400"), this));
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_bt_ = new QPushButton(tr("取消"), this);
    cancel_bt_->setObjectName(QStringLiteral("cancel_bt"));
    post_bt_ = new QPushButton(tr("确认"), this);
    post_bt_->setObjectName(QStringLiteral("post_bt"));
    buttons->addWidget(cancel_bt_);
    buttons->addWidget(post_bt_);
    column->addLayout(buttons);
    connect(cancel_bt_, &QPushButton::clicked, this, &QDialog::reject);
    connect(post_bt_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bpm_et_, &QLineEdit::editingFinished, this, &BPMSettingDialog::FixBpmText);
}

float BPMSettingDialog::GetBpm() {
    FixBpmText();
    return bpm_et_->text().toFloat();
}

void BPMSettingDialog::FixBpmText() {
    const double bpm = std::clamp(bpm_et_->text().toDouble(), kMinBpm, kMaxBpm);
    bpm_et_->setText(QString::number(bpm, 'f', 1));
}

}  // namespace zerlin
