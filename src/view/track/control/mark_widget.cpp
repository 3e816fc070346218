/*
 * Builds a small fixed-size popup with one text field and two buttons, and reports the user's
 * choice through signals. It changes no marker itself: the owner fills the field with SetText,
 * listens for CancelMark or ConfirmMark, and hides the popup. The constructor creates the whole
 * layout once, so the same popup can serve one marker after another.
 */
#include "view/track/control/mark_widget.h"

#include "view/theme/palette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace zerlin {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const char* style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(86);
    button->setMaximumHeight(25);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

}  // namespace

MarkWidget::MarkWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zerlin__MarkWidget"));
    setWindowTitle(QStringLiteral("标记"));
    // The 330 by 90 panel plus the 2 pixel margin on each side gives 334 by 94.
    setFixedSize(334, 94);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(2, 2, 2, 2);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget_2"));
    panel->setFixedSize(330, 90);
    panel->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL ";\nborder: 1px solid white;\nborder-radius: 6px;"));
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(5);
    column->setContentsMargins(15, 5, 15, 0);

    mark_text_ = new QLineEdit(tr("前奏部分"), panel);
    mark_text_->setObjectName(QStringLiteral("mark_text"));
    mark_text_->setMaximumSize(290, 20);
    mark_text_->setStyleSheet(QStringLiteral("background-color:white; border:none; border-radius: 2px;"));
    column->addWidget(mark_text_);

    auto* buttons = new QWidget(panel);
    buttons->setObjectName(QStringLiteral("widget"));
    buttons->setFixedHeight(30);
    // The panel's style has no selector, so its white border would also reach this row and the
    // buttons in it.
    buttons->setStyleSheet(QStringLiteral("border:none;"));
    column->addWidget(buttons);
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(20);
    row->setContentsMargins(0, 0, 10, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cancel_button_ = MakeButton(buttons, "cancel_button", tr("取消标记"),
                                "color:gray;\nfont-size:14px;\nborder-radius:4px;\nbackground-color:" THEME_TITLE_BAR ";");
    confirm_button_ = MakeButton(buttons, "confirm_button", tr("完成"),
                                 "color:white;\nfont-size:14px;\nborder-radius:4px;\nbackground-color:" THEME_ACCENT);
    row->addWidget(cancel_button_);
    row->addWidget(confirm_button_);

    // The dialog flag makes this a window of its own despite its parent, so it can be moved in
    // screen coordinates. The translucent background keeps the area outside the panel's rounded
    // corners see-through.
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The limit also applies to text set by code: SetText with "ABCDEF" leaves "ABCD" in the
    // field, and that is what a confirmation would then send.
    mark_text_->setMaxLength(4);
    connect(cancel_button_, &QPushButton::clicked, this, &MarkWidget::CancelMark);
    connect(confirm_button_, &QPushButton::clicked, this, [this] { emit ConfirmMark(mark_text_->text()); });
}

void MarkWidget::SetText(const QString& text) {
    mark_text_->setText(text);
    // With everything selected, the first key typed replaces the old name.
    mark_text_->selectAll();
    mark_text_->setFocus();
}

}  // namespace zerlin
