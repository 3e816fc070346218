/*
 * Builds a rounded frame holding an icon and a text field, and restyles the field as its text
 * comes and goes. Each edit runs through OnTextChanged, which picks one of two style sheets and
 * then emits a signal without the text, so listeners fetch it with GetText.
 */
#include "view/widget/zerlin_search.h"

#include "view/theme/palette.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

namespace zerlin {

ZerlinSearch::ZerlinSearch(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zerlin__ZerlinSearch"));
    setWindowTitle(QStringLiteral("ZerlinSearch"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    search_frame_ = new QFrame(this);
    search_frame_->setObjectName(QStringLiteral("search_frame_"));
    search_frame_->setMaximumSize(190, 22);
    // The rule selects by object name, so it has to match the name set above; the children are not
    // touched by it.
    search_frame_->setStyleSheet(QStringLiteral("#search_frame_{\n\tbackground-color: " THEME_PANEL ";\n\tborder-radius: 4px;\n}"));
    grid->addWidget(search_frame_, 0, 0);

    auto* row = new QHBoxLayout(search_frame_);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    search_icon_ = new QLabel(search_frame_);
    search_icon_->setObjectName(QStringLiteral("search_icon_"));
    search_icon_->setFixedSize(18, 18);
    search_icon_->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL ";border:none;"));
    search_icon_->setScaledContents(true);
    row->addWidget(search_icon_, 0, Qt::AlignVCenter);

    search_line_ = new QLineEdit(search_frame_);
    search_line_->setObjectName(QStringLiteral("search_line_"));
    search_line_->setMaximumSize(166, 22);
    // Focus comes by clicking only, so tabbing through the window skips the field.
    search_line_->setFocusPolicy(Qt::ClickFocus);
    search_line_->setPlaceholderText(QStringLiteral("搜索"));
    row->addWidget(search_line_, 0, Qt::AlignVCenter);

    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the ratio: at ratio 2 the 18 px label gets a
    // 36 px picture, shown at 18.
    QPixmap icon = QIcon(QStringLiteral(":/img/singer/%1").arg(QStringLiteral("search_icon")))
                       .pixmap(search_icon_->size() * ratio);
    icon.setDevicePixelRatio(ratio);
    search_icon_->setPixmap(icon);

    connect(search_line_, &QLineEdit::textChanged, this, &ZerlinSearch::OnTextChanged);
    // An empty field sends no textChanged at the start, so the first style is set by hand. The
    // virtual style methods resolve to this class's own versions during construction; a subclass's
    // versions apply from the first change of text.
    OnTextChanged(QString());
}

// Has to end with a semicolon, because both variants append their colour to it.
QString ZerlinSearch::BaseStyleSheet() {
    return QStringLiteral(
        "border:none;border-top-right-radius:4px;border-bottom-right-radius:4px;background-color:" THEME_PANEL ";"
        "selection-background-color:" THEME_SEARCH_SELECTION ";font-size:10px;margin:0px 0px 0px 2px;padding:0px 6px 0px 0px;");
}

QString ZerlinSearch::EmptyTextStyleSheet() { return BaseStyleSheet() + QStringLiteral("color: " THEME_TEXT_MUTED ";"); }

QString ZerlinSearch::TextStyleSheet() { return BaseStyleSheet() + QStringLiteral("color: white;"); }

QString ZerlinSearch::GetText() const { return search_line_->text(); }

void ZerlinSearch::SetPlaceholderText(const QString& text) { search_line_->setPlaceholderText(text); }

void ZerlinSearch::OnTextChanged(QString text) {
    search_line_->setStyleSheet(text.isEmpty() ? EmptyTextStyleSheet() : TextStyleSheet());
    emit ChangeText();
}

}  // namespace zerlin
