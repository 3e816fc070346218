#include "view/dialog/import_bgm_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/model_provider.h"
#include "view/dialog/dialog_look.h"

namespace zerlin {

ImportBgmDialog::ImportBgmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__ImportBgmDialog"));
    setWindowTitle(tr("提示"));
    setStyleSheet(QString::fromLatin1(dialog_look::kBodyStyle));
    auto* column = new QVBoxLayout(this);
    auto* text = new QLabel(tr("导入伴奏后，工程的曲速将替换为伴奏的曲速"), this);
    text->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    column->addWidget(text);
    never_ask_ = new QCheckBox(tr("不再提示"), this);
    never_ask_->setObjectName(QStringLiteral("never_ask_box"));
    never_ask_->setStyleSheet(QString::fromLatin1(dialog_look::kBodyTextStyle));
    column->addWidget(never_ask_);
    auto* confirm = dialog_look::AddCancelConfirmRow(column, this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QPushButton::clicked, this, [this] {
        ModelProvider::GetInstance()->SetSetting("preferences", "preferences_material_set_bpm_1",
                                                 !never_ask_->isChecked());
        accept();
    });
}

}  // namespace zerlin
