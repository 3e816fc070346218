/*
 * Holds the template list's contract, row, view and presenter. Works travel from the presenter
 * through the view interface into row widgets, and clicks leave the view as signals carrying a
 * project path. The view owns the presenter, which only points back at it.
 */
#pragma once
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace zerlin {

class TemplateWorkInfo;
class TemplateWorkWidgetPresenter;

// Lets the presenter work against an interface, so it needs no knowledge of the widget behind it.
class TemplateWorkWidgetContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        virtual void ShowTemplateWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) = 0;
    };
    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
    };
};

/// One template row: the folder's name, singers, duration and styles.
class ItemTemplateWorkListWidget : public QWidget {
    Q_OBJECT
public:
    ItemTemplateWorkListWidget(std::shared_ptr<TemplateWorkInfo> info, QWidget* parent = nullptr);
    const std::shared_ptr<TemplateWorkInfo>& info() const { return info_; }

    QLabel* name_label() const { return name_lb_; }
    QLabel* singers_label() const { return singers_lb_; }
    QLabel* duration_label() const { return duration_lb_; }
    QLabel* styles_label() const { return styles_lb_; }

private:
    // Shared, so a click can still read the project path after the delivered list is gone.
    std::shared_ptr<TemplateWorkInfo> info_;
    QLabel* name_lb_;
    QLabel* singers_lb_;
    QLabel* duration_lb_;
    QLabel* styles_lb_;
};

/// The example works shipped with the editor; a click asks to open one as a template work.
class TemplateWorkWidget : public QWidget, public TemplateWorkWidgetContract::ViewInterface {
    Q_OBJECT
public:
    explicit TemplateWorkWidget(QWidget* parent = nullptr);
    ~TemplateWorkWidget() override;

    void InitView() override;
    void InitData() override;
    void ShowTemplateWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) override;

    void FilterWorks(const QString& text);
    void SetWorksVisible(bool visible);

    // Null until InitView has run, as is the tip label; the title bar exists from construction.
    QListWidget* list_widget() const { return list_widget_; }
    QLabel* tip_label() const { return tip_lb_; }
    QWidget* header() const { return title_bar_; }
    ItemTemplateWorkListWidget* RowAt(int index) const;

signals:
    // Sent before the rows are added, so a directly connected slot still finds the list as it was.
    void SlNotifyTemplateWorksCountChange(int count);
    // Sent only when the project file exists; otherwise the user gets a toast.
    void SlJumpCreation(QString path);

public slots:
    void OnItemClicked(QListWidgetItem* item);

private:
    // Owned by the view and deleted in its destructor.
    TemplateWorkWidgetPresenter* presenter_;
    QFrame* line_;
    QFrame* line_2_;
    QWidget* title_bar_;
    QWidget* content_;
    QListWidget* list_widget_ = nullptr;
    QLabel* tip_lb_ = nullptr;
    QString search_text_;
};

/// Asks the resource provider for the template list and hands the answer to the view.
class TemplateWorkWidgetPresenter final : public BasePresenterInterface,
                                          public TemplateWorkWidgetContract::PresenterInterface {
    Q_OBJECT
public:
    // The view is not owned and must outlive the presenter, since each answer is passed to it
    // unchecked.
    explicit TemplateWorkWidgetPresenter(TemplateWorkWidgetContract::ViewInterface* view) : view_(view) {}

    void InitData() override;
    void InitSn() override;

public slots:
    void SlLoadTemplateWorkSuccess(QList<std::shared_ptr<TemplateWorkInfo>> works);

private:
    TemplateWorkWidgetContract::ViewInterface* view_;
};

}  // namespace zerlin
