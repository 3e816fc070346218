/*
 * Lays out an icon and a line edit in a fixed-size frame and turns each text change into the
 * argument-free ChangeText signal; a listener then fetches the current text with GetText.
 */
#include "view/singer/singer_search_widget.h"

#include "view/theme/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

namespace zerlin {

SingerSearchWidget::SingerSearchWidget(QWidget* parent)
    : QWidget(parent),
      search_frame_(new QFrame(this)),
      search_icon_(new QLabel(search_frame_)),
      search_singer_(new QLineEdit(search_frame_)) {
    setObjectName(QStringLiteral("zerlin__SingerSearchWidget"));
    // Without this attribute a QWidget subclass does not paint a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(search_frame_);

    search_frame_->setObjectName(QStringLiteral("search_frame_"));
    search_frame_->setFixedSize(197, 26);
    // The id selector keeps background and radius on the frame; a bare rule would cascade to the
    // icon and the edit.
    search_frame_->setStyleSheet(QStringLiteral("#search_frame_{background-color:" THEME_BASE ";border-radius:4px;}"));
    auto* layout = new QHBoxLayout(search_frame_);
    layout->setContentsMargins(2, 1, 4, 1);
    layout->setSpacing(2);

    search_icon_->setObjectName(QStringLiteral("search_icon_"));
    // 24 plus the top and bottom margins of 1 fills the frame's height of 26.
    search_icon_->setFixedSize(24, 24);
    search_icon_->setPixmap(QIcon(QStringLiteral(":/img/singer/search_icon")).pixmap(QSize(24, 24), devicePixelRatioF()));
    layout->addWidget(search_icon_);

    search_singer_->setObjectName(QStringLiteral("search_singer_"));
    search_singer_->setMaximumSize(166, 22);
    search_singer_->setPlaceholderText(tr("搜索歌手"));
    search_singer_->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;border:none;color:" THEME_TEXT ";font-size:14px;}"));
    layout->addWidget(search_singer_);

    // textChanged, unlike textEdited, also fires when code sets the text.
    connect(search_singer_, &QLineEdit::textChanged, this, &SingerSearchWidget::OnTextChanged);
}

QString SingerSearchWidget::GetText() const { return search_singer_->text(); }

void SingerSearchWidget::SetPlaceholderText(const QString& text) { search_singer_->setPlaceholderText(text); }

void SingerSearchWidget::OnTextChanged(QString /*text*/) { emit ChangeText(); }

}  // namespace zerlin
