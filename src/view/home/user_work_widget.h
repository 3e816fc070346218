#pragma once
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QListWidgetItem>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "center/user_work_center.h"
#include "view/home/user_work_widget_contract.h"
#include "view/theme/palette.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace zerlin {

class RenameLineEdit;
class UserWorkInfo;
class UserWorkWidgetPresenter;
class ZLMenu;

/// "mm:ss" of whole seconds; the minutes are not capped (3725 s reads "62:05").
QString FormatDuration(int seconds);
/// How long ago `time` was, seen at `now`: "刚刚", "N秒前", "N分钟前" or "N小时前" on the same
/// day (clock times only), the date as "MM-dd" for an earlier day.
QString FormatModifyTime(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime());
/// At most three names joined by "、", then "等" when there are more.
QString JoinSingers(const QStringList& singers);

/// The look both work lists of the home page give their rows.
namespace work_rows {
constexpr int kWidth = 550;
constexpr char kColumnStyle[] = "font-size:10px;\ncolor:" THEME_TEXT_SOFT ";background:transparent;";
constexpr char kTitleStyle[] = "font-size:10px;\ncolor:" THEME_TEXT_DIM ";";
QLabel* ColumnLabel(const QString& text, int width, const char* style, QWidget* parent);
QFrame* Separator(const char* name, QWidget* parent);
}  // namespace work_rows

/// A list item ordered by the value of type T held under Qt::UserRole.
template <typename T>
class SortListWidgetItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override {
        return data(Qt::UserRole).template value<T>() < other.data(Qt::UserRole).template value<T>();
    }
};

/// One row of the recent works: check box, name (with its in-place rename editor), singers,
/// duration and last modification. Reads the works centre's record, so a changed path shows.
class ItemUserWorkListWidget : public QWidget {
    Q_OBJECT
public:
    ItemUserWorkListWidget(std::shared_ptr<UserWorkInfo> info, const QDateTime& now, QWidget* parent = nullptr);

    int GetWorkId() const;
    QString GetWorkPath() const;
    const std::shared_ptr<UserWorkInfo>& info() const { return info_; }
    bool IsChecked() const;
    void SetChecked(bool checked);
    void StartRename();
    void SetWorkName(const QString& path);
    void SetDuration(int seconds);
    void SetModifyTime(const QString& text);
    void SetSingers(const QStringList& singers);

    QCheckBox* check_box() const { return check_box_; }
    QLabel* name_label() const { return name_lb_; }
    QLabel* singers_label() const { return singers_lb_; }
    QLabel* duration_label() const { return duration_lb_; }
    QLabel* time_label() const { return time_lb_; }
    RenameLineEdit* rename_edit() const { return rename_edit_; }

signals:
    void SnOnItemChecked();
    void SnOnRenameEditFinished(int id, QString name);

public slots:
    void SlOnEditingFinished();
    void SlOnCheckStateChanged(bool checked);

private:
    std::shared_ptr<UserWorkInfo> info_;
    QCheckBox* check_box_;
    QLabel* name_lb_;
    QLabel* singers_lb_;
    QLabel* duration_lb_;
    QLabel* time_lb_;
    RenameLineEdit* rename_edit_;
};

/// The confirmation before works leave the list, with the choice to trash their files too.
class DeleteWorkDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteWorkDialog(QWidget* parent = nullptr);
    bool IsDeleteFileChecked() const;

    QCheckBox* delete_check_box() const { return delete_cbx_; }
    QPushButton* ok_button() const { return ok_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

public slots:
    void OnMakeSure();
    void OnCancel();

private:
    QCheckBox* delete_cbx_;
    QPushButton* cancel_btn_;
    QPushButton* ok_btn_;
};

/// The home page's recent works, newest first: open on click, rename, delete and show in the
/// file manager from the context menu, a select-all box, and a filter by file name.
/// A row widget is built only when its entry first comes into view (or is asked for), so a long
/// history loads in the time of a screenful; the entries themselves carry the record and the
/// check state, and sorting, filtering and select-all never need the widgets.
class UserWorkWidget : public QWidget, public UserWorkWidgetContract::ViewInterface {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    /// `clock` gives "now" for the rows' times; the system clock when empty.
    explicit UserWorkWidget(QWidget* parent = nullptr, Clock clock = {});
    ~UserWorkWidget() override;

    void InitView() override;
    void InitData() override;

    void AddWorkItem(std::shared_ptr<UserWorkInfo> info) override;
    void ShowWorks(QList<std::shared_ptr<UserWorkInfo>> infos) override;
    void SortWorks() override;
    void RenameWorkItem(int id, QString path) override;
    void RemoveWorkItems(QList<int> ids) override;

    void FilterWorks(const QString& text);
    void SetWorksVisible(bool visible);
    /// The context menu for the current state, not yet shown; null when none is offered.
    ZLMenu* BuildContextMenu();

    UserWorkWidgetPresenter* presenter() const { return presenter_; }
    QListWidget* list_widget() const { return list_widget_; }
    QLabel* empty_tip() const { return empty_tip_; }
    QCheckBox* select_all() const { return all_check_cb_; }
    QWidget* header() const { return title_bar_; }
    /// The row of list entry `index`, built now when it was not yet.
    ItemUserWorkListWidget* RowAt(int index);
    /// Whether entry `index` has its row widget yet.
    bool HasRow(int index) const;
    bool is_renaming() const { return renaming_; }

signals:
    void SlNotifyUserWorksCountChange(int count);
    void SlJumpCreation(zerlin::UserWorkCenter::WorkOpenType type, int id, QString path);

public slots:
    void OnItemClicked(QListWidgetItem* item);
    void OnItemChecked();
    void OnShowContextMenu(const QPoint& position);
    void OnRenameWorkAction();
    void OnDeleteWorksAction();
    void OnDetailExploreAction();
    void OnRenameWorkFinish(int id, QString name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitWorkList();
    void InitEmptyTip();
    void InitSelectAll();
    ItemUserWorkListWidget* CurrentRow();
    ItemUserWorkListWidget* EnsureRow(QListWidgetItem* item);
    /// Builds the rows of the entries inside the list's viewport.
    void BuildVisibleRows();
    bool IsItemChecked(QListWidgetItem* item) const;
    void SetItemChecked(QListWidgetItem* item, bool checked);

    UserWorkWidgetPresenter* presenter_;
    Clock clock_;
    QFrame* line_;
    QFrame* line_2_;
    QWidget* title_bar_;
    QCheckBox* all_check_cb_;
    QWidget* content_;
    QListWidget* list_widget_ = nullptr;
    QLabel* empty_tip_ = nullptr;
    bool renaming_ = false;
    bool build_posted_ = false;
    QString search_text_;
};

}  // namespace zerlin
