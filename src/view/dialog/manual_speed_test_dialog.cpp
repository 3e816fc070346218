#include "view/dialog/manual_speed_test_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "center/user_work_center.h"
#include "view/dialog/dialog_look.h"
#include "works/bean/work.h"

namespace zerlin {

ManualSpeedTestDialog::ManualSpeedTestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__ManualSpeedTestDialog"));
    setWindowTitle(tr("手动测速"));
    setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    auto* column = new QVBoxLayout(this);
    at_selection_ = new QCheckBox(tr("从选区起点应用"), this);
    at_selection_->setObjectName(QStringLiteral("selection_start_box"));
    at_selection_->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    at_selection_->setEnabled(false);
    column->addWidget(at_selection_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = dialog_look::MakeButton(tr("关闭"), QStringLiteral("cancel_bt"), false, this);
    buttons->addWidget(close);
    column->addLayout(buttons);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ManualSpeedTestDialog::RefreshSelectionOption() {
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    const bool has_selection = work && work->is_loop();
    at_selection_->setEnabled(has_selection);
    if (!has_selection) {
        at_selection_->setChecked(false);
    }
}

}  // namespace zerlin
