#include "view/dialog/time_signature_setting_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

#include "common/app_constants.h"
#include "models/model_provider.h"

namespace zerlin {

namespace {

int SnapToBeatUnit(int value) {
    int best = kBeatUnits[0];
    for (int unit : kBeatUnits) {
        if (std::abs(unit - value) < std::abs(best - value)) {
            best = unit;
        }
    }
    return best;
}

QSpinBox* MakeField(QWidget* parent, const char* setting) {
    auto* field = new QSpinBox(parent);
    field->setRange(1, 16);
    field->setValue(SnapToBeatUnit(ModelProvider::GetInstance()->GetSettingInt("preferences", setting, 4)));
    return field;
}

}  // namespace

TimeSignatureSettingDialog::TimeSignatureSettingDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("拍号设置"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("background-color:#24282C;color:white;"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    beat_x_ = MakeField(this, "preferences_beat_x");
    beat_y_ = MakeField(this, "preferences_beat_y");
    row->addWidget(new QLabel(tr("拍号"), this));
    row->addWidget(beat_x_);
    row->addWidget(new QLabel(QStringLiteral("/"), this));
    row->addWidget(beat_y_);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tr("取消"), this);
    post_bt_ = new QPushButton(tr("确认"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(post_bt_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(post_bt_, &QPushButton::clicked, this, &QDialog::accept);
}

int TimeSignatureSettingDialog::GetBeatX() const { return SnapToBeatUnit(beat_x_->value()); }

int TimeSignatureSettingDialog::GetBeatY() const { return SnapToBeatUnit(beat_y_->value()); }

}  // namespace zerlin
