#include "view/main/dock_tool_bar.h"

#include "view/theme/palette.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace zerlin {

DockToolBar::DockToolBar(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__DockToolBar"));
    }
    setWindowTitle(QStringLiteral("DockToolBar"));
    resize(248, 30);
    setFixedHeight(30);

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(10);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget"));
    // With no selector, this sheet also applies to the panel's children; the label and buttons set
    // border:none in their own sheets to escape the bottom line.
    panel->setStyleSheet(QStringLiteral("background-color:" THEME_BUTTON_SECONDARY ";\nborder-bottom:1px solid " THEME_BASE ";"));
    outer->addWidget(panel);

    auto* row = new QHBoxLayout(panel);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(10);
    row->setContentsMargins(15, 0, 8, 0);
    title_ = new QLabel(panel);
    title_->setObjectName(QStringLiteral("title"));
    title_->setStyleSheet(QStringLiteral("color:white;\nborder:none;\n"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setText(QStringLiteral("title"));
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addItem(new QSpacerItem(94, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    dock_btn_ = new QPushButton(panel);
    dock_btn_->setObjectName(QStringLiteral("dock_btn"));
    dock_btn_->setStyleSheet(QStringLiteral("border:none;image:url(:/img/tool_bar/dock_left);"));
    row->addWidget(dock_btn_);
    close_btn_ = new QPushButton(panel);
    close_btn_->setObjectName(QStringLiteral("close_btn"));
    close_btn_->setFixedSize(20, 20);
    close_btn_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;image:url(:/img/params/close_params_default);}"
                       "QPushButton:hover{image:url(:/img/params/close_params_hover);}"));
    row->addWidget(close_btn_);

    // An explicit hide outlasts the parent being shown, so the button appears only after a call to
    // show() on dock_btn().
    dock_btn_->hide();
}

void DockToolBar::BindDock(QDockWidget* dock) {
    // Read once: a later change of the dock's title is not followed. `dock` must not be null.
    title_->setText(dock->windowTitle());
    connect(close_btn_, &QPushButton::clicked, dock, &QDockWidget::hide);
    // With the dock as context object, the connection ends when the dock is destroyed, so the
    // lambda can't run on a dead pointer.
    connect(dock_btn_, &QPushButton::clicked, dock, [dock] { dock->setFloating(!dock->isFloating()); });
}

}  // namespace zerlin
