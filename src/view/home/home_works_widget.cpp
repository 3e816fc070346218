/*
 * Builds the works panel and keeps its switch, search box and two lists in step. The constructor
 * makes only the frame and controls; InitView wires them, creates the lists and finally selects
 * the recent one, so it must run before the panel is used. Toggling a button shows one list and
 * hides the other, while search text goes to both. Open requests from either list leave through
 * the single SlJumpCreation signal.
 */
#include "view/home/home_works_widget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "view/home/template_work_widget.h"
#include "view/theme/palette.h"
#include "view/widget/home_style_sheets.h"
#include "view/widget/zerlin_search.h"

namespace zerlin {

// Both list pointers are still null after this; the slots that use them are connected in InitView.
HomeWorksWidget::HomeWorksWidget(QWidget* parent, UserWorkWidget::Clock clock)
    : QWidget(parent), clock_(std::move(clock)) {
    setFixedSize(550, 280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    switch_parent_ = new QWidget(this);
    switch_parent_->setObjectName(QStringLiteral("swith_parent_layout_"));
    switch_parent_->setFixedHeight(22);
    switch_parent_->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the background to this strip; a bare rule would also reach the
    // radio buttons inside it.
    switch_parent_->setStyleSheet(QStringLiteral("#swith_parent_layout_{background-color:" THEME_HEAD_BAR ";border-radius:4px;}"));
    auto* switches = new QHBoxLayout(switch_parent_);
    switches->setContentsMargins(2, 2, 2, 2);
    switches->setSpacing(4);
    recent_rb_ = new QRadioButton(QStringLiteral("最近使用"), switch_parent_);
    recent_rb_->setObjectName(QStringLiteral("recent_rb_"));
    recent_rb_->setStyleSheet(RadioButtonOnStyleSheet);
    template_rb_ = new QRadioButton(QStringLiteral("模版工程"), switch_parent_);
    template_rb_->setObjectName(QStringLiteral("template_rb_"));
    template_rb_->setStyleSheet(RadioButtonOnStyleSheet);
    switches->addWidget(recent_rb_);
    switches->addWidget(template_rb_);
    switch_bt_group_ = new QButtonGroup(this);
    switch_bt_group_->setObjectName(QStringLiteral("switch_bt_group_"));
    switch_bt_group_->setExclusive(true);
    search_ = new ZerlinSearch(this);
    search_->setObjectName(QStringLiteral("search_proj_widget_"));
    search_->setFixedSize(120, 22);
    top->addWidget(switch_parent_);
    top->addStretch();
    top->addWidget(search_);
    column->addLayout(top);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content_parent_layout_"));
    content_->setFixedWidth(550);
    column->addWidget(content_, 1);
}

// The order matters. Checking the button fires buttonToggled, which runs SwitchWorksList on both
// lists, so the connection and both lists have to exist by then.
void HomeWorksWidget::InitView() {
    InitSwitchButtons();
    InitSearch();
    InitUserWorkWidget();
    InitTemplateWorkWidget();
    recent_rb_->setChecked(true);
}

// The ids are given explicitly because SwitchWorksList compares checkedId with kRecentId.
void HomeWorksWidget::InitSwitchButtons() {
    switch_bt_group_->addButton(recent_rb_, kRecentId);
    switch_bt_group_->addButton(template_rb_, kTemplateId);
    connect(switch_bt_group_, &QButtonGroup::buttonToggled, this, &HomeWorksWidget::OnSwitchButtonToggled);
}

void HomeWorksWidget::InitSearch() {
    search_->SetPlaceholderText(QStringLiteral("搜索工程"));
    connect(search_, &ZerlinSearch::ChangeText, this, &HomeWorksWidget::OnSearchTextChanged);
}

// The signals are connected before InitData, so a count reported during loading already reaches
// the button's label.
void HomeWorksWidget::InitUserWorkWidget() {
    user_work_widget_ = new UserWorkWidget(content_, clock_);
    connect(user_work_widget_, &UserWorkWidget::SlNotifyUserWorksCountChange, this,
            &HomeWorksWidget::OnRecentProjCountChange);
    connect(user_work_widget_, &UserWorkWidget::SlJumpCreation, this, &HomeWorksWidget::SlJumpCreation);
    user_work_widget_->InitView();
    user_work_widget_->InitData();
}

void HomeWorksWidget::InitTemplateWorkWidget() {
    template_work_widget_ = new TemplateWorkWidget(content_);
    template_work_widget_->hide();
    connect(template_work_widget_, &TemplateWorkWidget::SlNotifyTemplateWorksCountChange, this,
            &HomeWorksWidget::OnTemplateProjCountChange);
    // A template is identified by its path alone, so the id is filled with -1 to fit the shared
    // signal.
    connect(template_work_widget_, &TemplateWorkWidget::SlJumpCreation, this,
            [this](const QString& path) { emit SlJumpCreation(UserWorkCenter::kOpenTemplateWork, -1, path); });
    template_work_widget_->InitView();
    template_work_widget_->InitData();
}

// One switch fires this twice, for the button going off and the one going on. The arguments are
// ignored and the group is asked instead, so the repeat gives the same result.
void HomeWorksWidget::OnSwitchButtonToggled(QAbstractButton* /*button*/, bool /*checked*/) { SwitchWorksList(); }

void HomeWorksWidget::SwitchWorksList() {
    const bool recent = switch_bt_group_->checkedId() == kRecentId;
    template_work_widget_->setVisible(!recent);
    user_work_widget_->setVisible(recent);
    recent_rb_->setStyleSheet(recent ? RadioButtonOnStyleSheet : RadioButtonOffStyleSheet);
    template_rb_->setStyleSheet(recent ? RadioButtonOffStyleSheet : RadioButtonOnStyleSheet);
}

// The hidden list is filtered too, so switching lists later needs no new search.
void HomeWorksWidget::OnSearchTextChanged() {
    const QString text = search_->GetText();
    user_work_widget_->FilterWorks(text);
    template_work_widget_->FilterWorks(text);
}

// Replaces the whole label, including the plain text set in the constructor; a count of 7 gives
// 最近使用（7）.
void HomeWorksWidget::OnRecentProjCountChange(int count) {
    recent_rb_->setText(QStringLiteral("最近使用（%1）").arg(count));
}

void HomeWorksWidget::OnTemplateProjCountChange(int count) {
    template_rb_->setText(QStringLiteral("示例工程（%1）").arg(count));
}

}  // namespace zerlin
