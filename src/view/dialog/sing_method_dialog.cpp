#include "view/dialog/sing_method_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zerlin {

namespace {

constexpr char kDialogStyle[] =
    "QDialog{background-color:#25282B;border:1px solid #3F4244;border-radius:6px;}"
    "QLabel#title{color:#FFFFFF;font-size:16px;}"
    "QLabel#text{color:#BDBEBF;font-size:13px;}"
    "QRadioButton{color:#E9E9E9;font-size:13px;}"
    "QPushButton{color:#FFFFFF;background-color:#3F4244;border:none;border-radius:4px;"
    "min-width:72px;min-height:28px;}"
    "QPushButton#confirm{background-color:#FF3A3A;}";

}  // namespace

SingMethodDialog::SingMethodDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__SingMethodDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(tr("唱法切换"));
    setStyleSheet(QString::fromLatin1(kDialogStyle));
    setFixedWidth(400);

    auto* title = new QLabel(tr("唱法切换"), this);
    title->setObjectName(QStringLiteral("title"));
    auto* text = new QLabel(tr("切换到新唱法后，当前唱法的相关参数将不被保留，可选择新建演唱轨道保留当前唱法信息，"
                               "或直接切换新唱法。"),
                            this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    keep_copy_ = new QRadioButton(tr("新建演唱轨道保留当前唱法信息"), this);
    keep_copy_->setObjectName(QStringLiteral("keep_copy"));
    // A lone radio button must be able to go back off.
    keep_copy_->setAutoExclusive(false);
    keep_copy_->setChecked(false);
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    confirm_ = new QPushButton(tr("确认"), this);
    confirm_->setObjectName(QStringLiteral("confirm"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(keep_copy_);
    layout->addLayout(buttons);

    connect(keep_copy_, &QRadioButton::toggled, this, &SingMethodDialog::CreatePatternToSaveInfo);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        emit SaveInfo(true);
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        emit SaveInfo(false);
        reject();
    });
}

}  // namespace zerlin
