#include "view/widget/zl_toast.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>

namespace zerlin {

namespace {

constexpr int kIconSize = 20;
constexpr int kMaxTextWidth = 480;

}  // namespace

ZlToast::ZlToast(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zerlin__ZlToast"));
    setWindowTitle(QStringLiteral("ZlToast"));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setMinimumSize(96, 40);
    setMaximumWidth(kMaxTextWidth);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(16);
    icon_label_ = new QLabel(this);
    icon_label_->setObjectName(QStringLiteral("tips_img"));
    icon_label_->setFixedSize(kIconSize, kIconSize);
    text_label_ = new QLabel(this);
    text_label_->setObjectName(QStringLiteral("content_text"));
    text_label_->setMaximumWidth(kMaxTextWidth);
    text_label_->setAlignment(Qt::AlignCenter);
    text_label_->setWordWrap(true);
    layout->addWidget(icon_label_);
    layout->addWidget(text_label_);

    info_icon_ = QIcon(QStringLiteral(":/img/tips/info")).pixmap(kIconSize, kIconSize);
    success_icon_ = QIcon(QStringLiteral(":/img/tips/right")).pixmap(kIconSize, kIconSize);
    error_icon_ = QIcon(QStringLiteral(":/img/tips/error")).pixmap(kIconSize, kIconSize);

    display_timer_ = new QTimer(this);
    display_timer_->setSingleShot(true);
    connect(display_timer_, &QTimer::timeout, this, &ZlToast::dismiss);
}

ZlToast::~ZlToast() = default;

int ZlToast::DisplayTimeMs(const QString& text) {
    if (text.size() < 10) return 1500;
    if (text.size() < 20) return 2250;
    return 3000;
}

void ZlToast::ShowToast(int type, QString text) {
    if (!busy_) {
        DisplayToast(type, std::move(text));
        return;
    }
    for (const Message& waiting : std::as_const(pending_)) {
        if (waiting.text == text) {
            return;
        }
    }
    if (text == text_label_->text()) {
        return;
    }
    pending_.append({type, std::move(text)});
}

void ZlToast::CloseToast() {
    display_timer_->stop();
    close();
}

QString ZlToast::CurrentText() const { return busy_ ? text_label_->text() : QString(); }

void ZlToast::dismiss() {
    hide();
    busy_ = false;
    ShowNextQueued();
}

void ZlToast::DisplayToast(int type, QString text) {
    if (text.isEmpty()) {
        return;
    }
    busy_ = true;
    text.remove(QStringLiteral("grpc"), Qt::CaseSensitive);
    text_label_->setText(text);
    icon_label_->setPixmap(IconOfType(type));
    adjustSize();
    show();
    display_timer_->start(DisplayTimeMs(text));
}

void ZlToast::ShowNextQueued() {
    if (pending_.isEmpty()) {
        return;
    }
    const Message next = pending_.takeFirst();
    DisplayToast(next.type, next.text);
}

QPixmap ZlToast::IconOfType(int type) const {
    switch (type) {
        case 0:
        case 2:
            return success_icon_;
        case 1:
            return info_icon_;
        case 3:
            return error_icon_;
        default:
            return {};
    }
}

}  // namespace zerlin
