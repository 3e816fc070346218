#include "view/dialog/update_version_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/model_provider.h"

namespace zerlin {

UpdateVersionDialog::UpdateVersionDialog(AppReleaseInfo release, QWidget* parent)
    : QDialog(parent), release_(std::move(release)) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(360, 260);
    setStyleSheet(QStringLiteral("QDialog{background:#24282C;}QLabel{color:white;font-size:12px;}"
                                 "QPushButton{font-size:10px;color:white;border-radius:4px;background:#282C30;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 20, 30, 20);
    auto* title = new QLabel(release_.title().isEmpty() ? QStringLiteral("发现新版本") : release_.title(), this);
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;"));
    auto* version = new QLabel(QStringLiteral("新版本：%1").arg(release_.name()), this);
    auto* notes = new QLabel(release_.content(), this);
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* buttons = new QHBoxLayout();
    auto* ignore = new QPushButton(QStringLiteral("忽略此版本"), this);
    ignore->setObjectName(QStringLiteral("ignore_bt"));
    ignore->setFixedSize(80, 22);
    ignore->setEnabled(!release_.forced());
    auto* later = new QPushButton(QStringLiteral("稍后"), this);
    later->setObjectName(QStringLiteral("later_bt"));
    later->setFixedSize(60, 22);
    buttons->addWidget(ignore);
    buttons->addStretch();
    buttons->addWidget(later);
    column->addWidget(title);
    column->addWidget(version);
    column->addWidget(notes, 1);
    column->addLayout(buttons);
    connect(ignore, &QPushButton::clicked, this, &UpdateVersionDialog::OnIgnore);
    connect(later, &QPushButton::clicked, this, &UpdateVersionDialog::OnLater);
}

void UpdateVersionDialog::OnIgnore() {
    ModelProvider::GetInstance()->SetSetting("app_version", "app_version_ignore_version_code", release_.build_id());
    reject();
}

void UpdateVersionDialog::OnLater() { reject(); }

}  // namespace zerlin
