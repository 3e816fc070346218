#pragma once
#include <QString>
#include <QWidget>

#include "app/base_view_interface.h"
#include "center/user_work_center.h"
#include "view/home/user_work_widget.h"

class QAbstractButton;
class QButtonGroup;
class QRadioButton;

namespace zerlin {

class TemplateWorkWidget;
class ZerlinSearch;

/// The home page's works panel: a switch between the recent works and the template works, one
/// search box filtering both, and every open request of either list as one signal.
class HomeWorksWidget : public QWidget, public BaseViewInterface {
    Q_OBJECT
public:
    static constexpr int kRecentId = 0;
    static constexpr int kTemplateId = 1;

    /// `clock` goes to the recent works' times; the system clock when empty.
    explicit HomeWorksWidget(QWidget* parent = nullptr, UserWorkWidget::Clock clock = {});

    void InitView() override;
    void InitData() override {}

    UserWorkWidget* user_works() const { return user_work_widget_; }
    TemplateWorkWidget* template_works() const { return template_work_widget_; }
    QRadioButton* recent_button() const { return recent_rb_; }
    QRadioButton* template_button() const { return template_rb_; }
    ZerlinSearch* search() const { return search_; }

signals:
    void SlJumpCreation(zerlin::UserWorkCenter::WorkOpenType type, int id, QString path);

public slots:
    void OnSwitchButtonToggled(QAbstractButton* button, bool checked);
    void OnSearchTextChanged();
    void OnRecentProjCountChange(int count);
    void OnTemplateProjCountChange(int count);

private:
    void InitSwitchButtons();
    void InitSearch();
    void InitUserWorkWidget();
    void InitTemplateWorkWidget();
    void SwitchWorksList();

    UserWorkWidget::Clock clock_;
    QWidget* switch_parent_;
    QRadioButton* recent_rb_;
    QRadioButton* template_rb_;
    QButtonGroup* switch_bt_group_;
    ZerlinSearch* search_;
    QWidget* content_;
    UserWorkWidget* user_work_widget_ = nullptr;
    TemplateWorkWidget* template_work_widget_ = nullptr;
};

}  // namespace zerlin
