#include "view/dialog/rising_falling_tone_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "view/dialog/dialog_look.h"

namespace zerlin {

RisingFallingToneDialog::RisingFallingToneDialog(int shift, QWidget* parent)
    : QDialog(parent), initial_shift_(shift) {
    setObjectName(QStringLiteral("zerlin__RisingFallingToneDialog"));
    setWindowTitle(tr("升降调"));
    setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("半音"), this);
    label->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    shift_box_ = new QSpinBox(this);
    shift_box_->setObjectName(QStringLiteral("shift_box"));
    shift_box_->setRange(-6, 6);
    shift_box_->setValue(shift);
    row->addWidget(label);
    row->addWidget(shift_box_);
    column->addLayout(row);
    auto* confirm = dialog_look::AddCancelConfirmRow(column, this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (shift_box_->value() != initial_shift_) {
            emit notifyToneChange(shift_box_->value());
        }
        accept();
    });
}

}  // namespace zerlin
