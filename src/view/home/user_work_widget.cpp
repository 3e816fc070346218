/*
 * Shows the home page's recent works as a list, along with the dialog that confirms a deletion. An
 * entry holds a shared record and a check state; its row widget is made by EnsureRow when the
 * entry comes into view or is asked for. User actions travel from row signals and menu slots to
 * the presenter, which calls back through the view interface to add, sort, rename or remove
 * entries. InitView creates the list and the empty tip, so it has to run before InitData or any
 * other call that touches entries.
 */
#include "view/home/user_work_widget.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "models/user_work_info.h"
#include "util/app_paths.h"
#include "view/home/user_work_widget_presenter.h"
#include "view/singer/item_widget_list.h"
#include "view/theme/palette.h"
#include "view/widget/home_style_sheets.h"
#include "view/widget/rename_line_edit.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

namespace {

// Used for both the row widgets and the size hints of their entries. The two must agree, or rows
// would be cut off or leave gaps.
constexpr int kRowHeight = 40;
constexpr char kSeparatorStyle[] = "background-color:" THEME_HAIRLINE ";\nborder-width:0.6px;";
constexpr char kCheckStyle[] = "QCheckBox::indicator{width:16px;height:16px;}";

// Pads only one-character numbers: 5 gives "05", while 12 and 125 stay as they are.
QString TwoDigits(int value) {
    const QString text = QString::number(value);
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

// An entry of the recent works: the record, its check state and, once built, its row.
class WorkListItem final : public SortListWidgetItem<QDateTime> {
public:
    // The base gets no parent list here, so the entry belongs to no one until addItem takes it.
    explicit WorkListItem(std::shared_ptr<UserWorkInfo> work) : info(std::move(work)) {}

    std::shared_ptr<UserWorkInfo> info;
    // Valid only until the row exists. A click on the row's box changes that box and not this
    // field, so read the state through IsItemChecked.
    bool checked = false;
    // Turns null by itself when the row widget is destroyed, so EnsureRow cannot hand out a
    // dangling pointer.
    QPointer<ItemUserWorkListWidget> row;
};

// The cast is unchecked. It holds because AddWorkItem and ShowWorks put nothing but WorkListItem
// objects into the list; a plain QListWidgetItem added there would be undefined behaviour. Null
// stays null, so callers test before they dereference.
WorkListItem* Entry(QListWidgetItem* item) { return static_cast<WorkListItem*>(item); }

}  // namespace

namespace work_rows {

// The fixed width is what lines the columns up: the title bar and the rows pass the same 110, 120,
// 35 and 72.
QLabel* ColumnLabel(const QString& text, int width, const char* style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setStyleSheet(QString::fromUtf8(style));
    return label;
}

QFrame* Separator(const char* name, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFixedHeight(1);
    line->setStyleSheet(QString::fromUtf8(kSeparatorStyle));
    return line;
}

}  // namespace work_rows

// Splits by quotient and remainder: 185 s gives 3 and 5, which reads "03:05".
QString FormatDuration(int seconds) { return TwoDigits(seconds / 60) + QStringLiteral(":") + TwoDigits(seconds % 60); }

QString FormatModifyTime(const QDateTime& time, const QDateTime& now) {
    // Counts calendar days, not spans of 24 hours: 23:59 seen at 00:01 the next day is already one
    // day ago and shows as a date.
    const qint64 days = time.date().daysTo(now.date());
    if (days > 0) {
        return time.toString(QStringLiteral("MM-dd"));
    }
    // The division below truncates, so 5400 s reads as 1 hour and 119 s as 1 minute.
    const int s = time.time().secsTo(now.time());
    if (s >= 3600) {
        return QString::number(s / 3600) + QStringLiteral("小时前");
    }
    if (s >= 60) {
        return QString::number(s / 60) + QStringLiteral("分钟前");
    }
    // Covers the same second and also a clock time slightly ahead of now, which would otherwise
    // print a negative count.
    if (s <= 0) {
        return QStringLiteral("刚刚");
    }
    return QString::number(s) + QStringLiteral("秒前");
}

// Exactly three names get no suffix; with four, A to D, the result is "A、B、C等".
QString JoinSingers(const QStringList& singers) {
    if (singers.size() > 3) {
        return singers.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral("等");
    }
    return singers.join(QStringLiteral("、"));
}

// Row -------------------------------------------------------------------------------------

ItemUserWorkListWidget::ItemUserWorkListWidget(std::shared_ptr<UserWorkInfo> info, const QDateTime& now,
                                               QWidget* parent)
    : QWidget(parent), info_(std::move(info)) {
    setFixedSize(work_rows::kWidth, kRowHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // The left margin and the spacing repeat those of the title bar, which keeps each cell under
    // its title.
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(20);
    check_box_ = new QCheckBox(this);
    check_box_->setObjectName(QStringLiteral("item_proj_cb_"));
    check_box_->setStyleSheet(QString::fromLatin1(kCheckStyle));
    name_lb_ = work_rows::ColumnLabel(QString(), 110, work_rows::kColumnStyle, this);
    name_lb_->setObjectName(QStringLiteral("item_proj_name_lb_"));
    singers_lb_ = work_rows::ColumnLabel(QString(), 120, work_rows::kColumnStyle, this);
    singers_lb_->setObjectName(QStringLiteral("item_proj_singers_lb_"));
    duration_lb_ = work_rows::ColumnLabel(QString(), 35, work_rows::kColumnStyle, this);
    duration_lb_->setObjectName(QStringLiteral("item_proj_dur_lb_"));
    time_lb_ = work_rows::ColumnLabel(QString(), 72, work_rows::kColumnStyle, this);
    time_lb_->setObjectName(QStringLiteral("item_proj_lst_mdf_time_lb_"));
    row->addWidget(check_box_);
    row->addWidget(name_lb_);
    row->addWidget(singers_lb_);
    row->addWidget(duration_lb_);
    row->addWidget(time_lb_);
    row->addStretch();

    SetWorkName(info_->path);
    SetDuration(info_->duration);
    SetSingers(info_->singers);
    // The age is worked out against the moment the caller passes in, not read from the system
    // clock, so a list with its own clock gets matching texts.
    SetModifyTime(FormatModifyTime(info_->modify_time, now));

    // The editor is not added to the layout. It floats over the name label with the label's width
    // and leaves 5 px above and below, 40 - 10 = 30 px high.
    rename_edit_ = new RenameLineEdit(this);
    rename_edit_->setGeometry(59, 5, name_lb_->width(), kRowHeight - 10);
    // Comes before the connect, so nothing this call might emit can reach SlOnEditingFinished
    // during construction.
    rename_edit_->FinishEdit();
    connect(rename_edit_, &QLineEdit::editingFinished, this, &ItemUserWorkListWidget::SlOnEditingFinished);
    // Uses clicked, which setChecked does not emit. SetChecked can therefore be called from
    // select-all without each row reporting back to the list.
    connect(check_box_, &QCheckBox::clicked, this, &ItemUserWorkListWidget::SlOnCheckStateChanged);
}

int ItemUserWorkListWidget::GetWorkId() const { return info_->id; }

QString ItemUserWorkListWidget::GetWorkPath() const { return info_->path; }

bool ItemUserWorkListWidget::IsChecked() const { return check_box_->isChecked(); }

void ItemUserWorkListWidget::SetChecked(bool checked) { check_box_->setChecked(checked); }

void ItemUserWorkListWidget::StartRename() {
    // Starts from the label's text, the name without folder or suffix, then lifts the editor above
    // the label it covers.
    rename_edit_->StartEdit(name_lb_->text());
    rename_edit_->raise();
}

void ItemUserWorkListWidget::SetWorkName(const QString& path) { name_lb_->setText(AppPaths::CompleteBaseName(path)); }

void ItemUserWorkListWidget::SetDuration(int seconds) { duration_lb_->setText(FormatDuration(seconds)); }

void ItemUserWorkListWidget::SetModifyTime(const QString& text) { time_lb_->setText(text); }

void ItemUserWorkListWidget::SetSingers(const QStringList& singers) { singers_lb_->setText(JoinSingers(singers)); }

void ItemUserWorkListWidget::SlOnEditingFinished() {
    // QLineEdit reports editingFinished on Return and on lost focus, so the editor may already be
    // hidden here. The emit stays outside this check so that the list gets to clear its renaming_
    // flag in either case.
    if (rename_edit_->isVisible()) {
        rename_edit_->lower();
        rename_edit_->FinishEdit();
    }
    emit SnOnRenameEditFinished(GetWorkId(), rename_edit_->edit_text_);
}

// Carries neither id nor state, because OnItemChecked reads all it needs from the entries again.
void ItemUserWorkListWidget::SlOnCheckStateChanged(bool /*checked*/) { emit SnOnItemChecked(); }

// Delete dialog -----------------------------------------------------------------------------

DeleteWorkDialog::DeleteWorkDialog(QWidget* parent) : QDialog(parent) {
    setFixedSize(360, 180);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog frees itself after closing. Whoever opens it must read the check box while
    // handling finished and keep no pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("delete_frame_"));
    // The dialog itself is translucent, so the visible panel with its round corners is this frame.
    // The object name in the selector keeps the background off the child widgets.
    frame->setStyleSheet(QStringLiteral("#delete_frame_{background-color:" THEME_PANEL ";border-radius:6px;}"
                                        "QLabel,QCheckBox{color:" THEME_TEXT_LIGHT ";}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(QStringLiteral("删除工程"), frame);
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;"));
    auto* text = new QLabel(QStringLiteral("您确定要删除选中的工程记录吗？"), frame);
    // Starts unchecked, so the files are left alone unless the user asks for their removal.
    delete_cbx_ = new QCheckBox(QStringLiteral("  同时删除本地文件"), frame);
    delete_cbx_->setObjectName(QStringLiteral("delete_cbx_"));
    cancel_btn_ = new QPushButton(QStringLiteral("取消"), frame);
    cancel_btn_->setObjectName(QStringLiteral("cancel_btn_"));
    cancel_btn_->setFixedSize(60, 22);
    ok_btn_ = new QPushButton(QStringLiteral("确认"), frame);
    ok_btn_->setObjectName(QStringLiteral("ok_btn_"));
    ok_btn_->setFixedSize(60, 22);
    ok_btn_->setStyleSheet(QStringLiteral("QPushButton{background-color:" THEME_ACCENT ";color:" THEME_TEXT ";border:none;border-radius:4px;}"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cancel_btn_);
    buttons->addWidget(ok_btn_);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(delete_cbx_);
    column->addStretch();
    column->addLayout(buttons);
    connect(ok_btn_, &QPushButton::clicked, this, &DeleteWorkDialog::OnMakeSure);
    connect(cancel_btn_, &QPushButton::clicked, this, &DeleteWorkDialog::OnCancel);
}

bool DeleteWorkDialog::IsDeleteFileChecked() const { return delete_cbx_->isChecked(); }

// Ends the dialog with Accepted, the one result on which OnDeleteWorksAction deletes anything.
void DeleteWorkDialog::OnMakeSure() { accept(); }

void DeleteWorkDialog::OnCancel() { reject(); }

// List --------------------------------------------------------------------------------------

UserWorkWidget::UserWorkWidget(QWidget* parent, Clock clock) : QWidget(parent), clock_(std::move(clock)) {
    // Of the 230 px, the two 1 px lines and the 25 px title bar leave 203 for content_, in which
    // the list takes 185.
    setFixedSize(work_rows::kWidth, 230);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    line_ = work_rows::Separator("line", this);
    title_bar_ = new QWidget(this);
    title_bar_->setObjectName(QStringLiteral("title_bar_parent_layout"));
    title_bar_->setFixedHeight(25);
    auto* titles = new QHBoxLayout(title_bar_);
    titles->setContentsMargins(20, 0, 0, 0);
    titles->setSpacing(20);
    all_check_cb_ = new QCheckBox(title_bar_);
    all_check_cb_->setObjectName(QStringLiteral("all_check_cb_"));
    all_check_cb_->setStyleSheet(QString::fromLatin1(kCheckStyle));
    titles->addWidget(all_check_cb_);
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("名称"), 110, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("歌手"), 120, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("时长"), 35, work_rows::kTitleStyle, title_bar_));
    titles->addWidget(work_rows::ColumnLabel(QStringLiteral("最后修改时间"), 72, work_rows::kTitleStyle, title_bar_));
    titles->addStretch();
    line_2_ = work_rows::Separator("line_2", this);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content_parent_layout_"));
    content_->setFixedWidth(work_rows::kWidth);
    content_->setStyleSheet(QStringLiteral("background:transparent;"));
    column->addWidget(line_);
    column->addWidget(title_bar_);
    column->addWidget(line_2_);
    column->addWidget(content_, 1);

    // InitSn connects the presenter to the works centre at once. A load or add signal after this
    // point calls into the view, which needs the list made by InitView.
    presenter_ = new UserWorkWidgetPresenter(this);
    presenter_->InitSn();
}

// The presenter is created without a parent, so it is deleted here. That happens before QWidget
// destroys the children, so no signal can reach the view through it while they go.
UserWorkWidget::~UserWorkWidget() { delete presenter_; }

void UserWorkWidget::InitView() {
    all_check_cb_->setTristate(false);
    // The layout has to exist before the next two Init calls, since both add their widget through
    // content_->layout().
    auto* layout = new QVBoxLayout(content_);
    layout->setAlignment(Qt::AlignHCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    InitWorkList();
    InitEmptyTip();
    InitSelectAll();
}

void UserWorkWidget::InitWorkList() {
    list_widget_ = new ItemWidgetList(content_);
    list_widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes the list emit customContextMenuRequested, which OnShowContextMenu answers.
    list_widget_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_widget_->setFrameShape(QFrame::NoFrame);
    list_widget_->setStyleSheet(ListWidgetStyleSheet);
    list_widget_->verticalScrollBar()->setStyleSheet(ScrollBarStyleSheet);
    list_widget_->setFixedSize(work_rows::kWidth, 185);
    // Every row has the same size: the layout need not ask each entry.
    list_widget_->setUniformItemSizes(true);
    content_->layout()->addWidget(list_widget_);
    // Show, resize and paint events of the entry area go to the viewport, not to the list widget,
    // so the filter has to sit there.
    list_widget_->viewport()->installEventFilter(this);
    connect(list_widget_->verticalScrollBar(), &QScrollBar::valueChanged, this, &UserWorkWidget::BuildVisibleRows);
    connect(list_widget_, &QListWidget::customContextMenuRequested, this, &UserWorkWidget::OnShowContextMenu);
    connect(list_widget_, &QListWidget::itemClicked, this, &UserWorkWidget::OnItemClicked);
}

void UserWorkWidget::InitEmptyTip() {
    empty_tip_ = new QLabel(QStringLiteral("Hi，欢迎使用Harbelle·Zerlin，这将是一次全新的创作体验！"), content_);
    empty_tip_->setStyleSheet(QStringLiteral("font-size:14px;color:" THEME_TEXT_FAINT ";"));
    empty_tip_->setMargin(30);
    empty_tip_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Hidden until SetWorksVisible finds nothing to list, so the tip does not flash up while works
    // are still loading.
    empty_tip_->hide();
    content_->layout()->addWidget(empty_tip_);
}

void UserWorkWidget::InitSelectAll() {
    // Only a user's click runs this loop. The setChecked calls in OnItemChecked and
    // RemoveWorkItems do not emit clicked, so unchecking one row of five clears this box and
    // leaves the other four checked.
    connect(all_check_cb_, &QCheckBox::clicked, this, [this](bool checked) {
        for (int i = 0; i < list_widget_->count(); ++i) {
            SetItemChecked(list_widget_->item(i), checked);
        }
    });
}

void UserWorkWidget::InitData() { presenter_->InitData(); }

// An index out of range gives a null item and hence a null row.
ItemUserWorkListWidget* UserWorkWidget::RowAt(int index) { return EnsureRow(list_widget_->item(index)); }

// Only looks and never builds, unlike RowAt.
bool UserWorkWidget::HasRow(int index) const {
    QListWidgetItem* item = list_widget_->item(index);
    return item != nullptr && Entry(item)->row != nullptr;
}

ItemUserWorkListWidget* UserWorkWidget::CurrentRow() { return EnsureRow(list_widget_->currentItem()); }

// The one place where rows are made. Calling it again returns the existing row, so callers need
// not check first; a null item gives null.
ItemUserWorkListWidget* UserWorkWidget::EnsureRow(QListWidgetItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    WorkListItem* entry = Entry(item);
    if (entry->row != nullptr) {
        return entry->row;
    }
    auto* row = new ItemUserWorkListWidget(entry->info, clock_ ? clock_() : QDateTime::currentDateTime(), list_widget_);
    // Takes over a state set while there was no row, for example by select-all. From here on the
    // row's box is the one that counts.
    row->SetChecked(entry->checked);
    // Hands the row to the list, which places it over the entry and owns it.
    list_widget_->setItemWidget(item, row);
    connect(row, &ItemUserWorkListWidget::SnOnItemChecked, this, &UserWorkWidget::OnItemChecked);
    connect(row, &ItemUserWorkListWidget::SnOnRenameEditFinished, this, &UserWorkWidget::OnRenameWorkFinish);
    entry->row = row;
    return row;
}

void UserWorkWidget::BuildVisibleRows() {
    // Cleared before the early return as well; left set, it would stop the paint handler from ever
    // posting another pass.
    build_posted_ = false;
    const int count = list_widget_->count();
    if (count == 0) {
        return;
    }
    const QRect area = list_widget_->viewport()->rect();
    // Lays out pending entries first; null when the top edge shows no entry.
    const QModelIndex top = list_widget_->indexAt(area.topLeft());
    // Starting at the entry under the top edge spares a long history the walk through everything
    // above it. With no entry there, the search begins at 0.
    for (int i = top.isValid() ? top.row() : 0; i < count; ++i) {
        QListWidgetItem* item = list_widget_->item(i);
        if (item->isHidden()) {
            continue;
        }
        const QRect rect = list_widget_->visualItemRect(item);
        // Entries run from top to bottom, so the first one below the viewport ends the search.
        // Unscrolled at 185 px, the tops 0, 40, 80, 120 and 160 get rows, while the sixth at 200
        // lies past the bottom edge, 184, and stops the loop.
        if (rect.top() > area.bottom()) {
            break;
        }
        // Matters when the loop began at 0: entries wholly above the viewport are passed over.
        if (rect.bottom() >= area.top()) {
            EnsureRow(item);
        }
    }
}

bool UserWorkWidget::eventFilter(QObject* watched, QEvent* event) {
    if (list_widget_ != nullptr && watched == list_widget_->viewport()) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize:
                BuildVisibleRows();
                break;
            case QEvent::Paint:
                // Whatever else moved entries into view (a layout pass of the list's own): their
                // rows follow at once, after this paint.
                if (!build_posted_) {
                    // Folds several paints into one pending pass. New rows cause another paint and
                    // so another pass, but that one finds its rows already built and things
                    // settle.
                    build_posted_ = true;
                    QTimer::singleShot(0, this, &UserWorkWidget::BuildVisibleRows);
                }
                break;
            default:
                break;
        }
    }
    // The events are only observed here; the base result lets them go on to the viewport.
    return QWidget::eventFilter(watched, event);
}

// Asks the row first, because a user's click on its box is not copied back into the entry.
bool UserWorkWidget::IsItemChecked(QListWidgetItem* item) const {
    const WorkListItem* entry = Entry(item);
    return entry->row != nullptr ? entry->row->IsChecked() : entry->checked;
}

// Writes both places, so the state is right whether the row exists or is built later.
void UserWorkWidget::SetItemChecked(QListWidgetItem* item, bool checked) {
    WorkListItem* entry = Entry(item);
    entry->checked = checked;
    if (entry->row != nullptr) {
        entry->row->SetChecked(checked);
    }
}

void UserWorkWidget::AddWorkItem(std::shared_ptr<UserWorkInfo> info) {
    if (info == nullptr) {
        return;
    }
    auto* item = new WorkListItem(info);
    item->setSizeHint(QSize(work_rows::kWidth, kRowHeight));
    // The sort key that SortListWidgetItem compares. The entry goes to the end of the list and
    // finds its place at the next SortWorks.
    item->setData(Qt::UserRole, info->modify_time);
    list_widget_->addItem(item);
    BuildVisibleRows();
}

void UserWorkWidget::ShowWorks(QList<std::shared_ptr<UserWorkInfo>> infos) {
    emit SlNotifyUserWorksCountChange(int(infos.size()));
    // Keeps the list from repainting for each entry added; it must be switched on again before the
    // rows are built.
    list_widget_->setUpdatesEnabled(false);
    for (const std::shared_ptr<UserWorkInfo>& info : infos) {
        if (info == nullptr) {
            continue;
        }
        auto* item = new WorkListItem(info);
        item->setSizeHint(QSize(work_rows::kWidth, kRowHeight));
        item->setData(Qt::UserRole, info->modify_time);
        list_widget_->addItem(item);
    }
    list_widget_->setUpdatesEnabled(true);
    SetWorksVisible(!infos.isEmpty());
    BuildVisibleRows();
}

void UserWorkWidget::SortWorks() {
    // The records' times may have moved since the entries were made.
    for (int i = 0; i < list_widget_->count(); ++i) {
        QListWidgetItem* item = list_widget_->item(i);
        // The key is a copy of the record's time, so sorting without this step would use old
        // values.
        item->setData(Qt::UserRole, Entry(item)->info->modify_time);
    }
    // Descending puts the latest time first. Other entries may be in view afterwards, hence the
    // pass that follows.
    list_widget_->sortItems(Qt::DescendingOrder);
    BuildVisibleRows();
}

void UserWorkWidget::RenameWorkItem(int id, QString path) {
    for (int i = 0; i < list_widget_->count(); ++i) {
        WorkListItem* entry = Entry(list_widget_->item(i));
        // Ids are taken as unique: the search ends at the first match, and an unknown id changes
        // nothing.
        if (entry->info->id == id) {
            // A row not built yet reads the record's new path when it is.
            if (entry->row != nullptr) {
                entry->row->SetWorkName(path);
            }
            return;
        }
    }
}

void UserWorkWidget::RemoveWorkItems(QList<int> ids) {
    // Goes backwards because takeItem moves later entries up by one; a forward loop would skip the
    // entry after each removal.
    for (int i = list_widget_->count() - 1; i >= 0; --i) {
        WorkListItem* entry = Entry(list_widget_->item(i));
        if (ids.contains(entry->info->id)) {
            if (entry->row != nullptr) {
                // Deferred deletion lets a signal handler of this row that is still running finish
                // first.
                entry->row->deleteLater();
            }
            // takeItem gives up the list's ownership, so the entry has to be deleted here.
            delete list_widget_->takeItem(i);
        }
    }
    SetWorksVisible(list_widget_->count() > 0);
    // Leaves select-all mode, so the next click on an entry opens it instead of toggling it. The
    // survivors' check states stay untouched.
    all_check_cb_->setChecked(false);
    BuildVisibleRows();
}

void UserWorkWidget::FilterWorks(const QString& text) {
    search_text_ = text;
    bool any = false;
    for (int i = 0; i < list_widget_->count(); ++i) {
        QListWidgetItem* item = list_widget_->item(i);
        // Matches the file name with its suffix but without its folder, respecting case. An empty
        // text shows everything.
        const bool shown =
            text.isEmpty() || QFileInfo(Entry(item)->info->path).fileName().contains(text, Qt::CaseSensitive);
        // Equal values mean the entry is in the wrong state: not hidden and not shown, or hidden
        // and shown. Entries already right are left alone, which spares the list needless layout
        // work.
        if (item->isHidden() == shown) {
            item->setHidden(!shown);
        }
        any = any || shown;
    }
    // With no match the tip takes the place of both list and title bar.
    SetWorksVisible(any);
    BuildVisibleRows();
}

void UserWorkWidget::SetWorksVisible(bool visible) {
    line_->setVisible(visible);
    line_2_->setVisible(visible);
    title_bar_->setVisible(visible);
    list_widget_->setVisible(visible);
    empty_tip_->setVisible(!visible);
}

void UserWorkWidget::OnItemClicked(QListWidgetItem* item) {
    // A negative row means the item does not belong to this list.
    if (item == nullptr || list_widget_->row(item) < 0) {
        return;
    }
    const std::shared_ptr<UserWorkInfo>& info = Entry(item)->info;
    if (!QFileInfo::exists(info->path)) {
        ShowToast(QStringLiteral("指定工程文件不存在!"), 3);
        return;
    }
    // While the header box is checked, a click selects instead of opening. SetItemChecked does not
    // lead to OnItemChecked, so the header box stays checked and further clicks keep toggling.
    if (all_check_cb_->isChecked()) {
        SetItemChecked(item, !IsItemChecked(item));
        return;
    }
    emit SlJumpCreation(UserWorkCenter::kOpenListedWork, info->id, info->path);
}

void UserWorkWidget::OnItemChecked() {
    // An empty list counts as not all checked. The loop stops at the first unchecked entry: with
    // three entries, the header box comes on only with the third check.
    bool all = list_widget_->count() > 0;
    for (int i = 0; i < list_widget_->count() && all; ++i) {
        all = IsItemChecked(list_widget_->item(i));
    }
    all_check_cb_->setChecked(all);
}

ZLMenu* UserWorkWidget::BuildContextMenu() {
    // No menu during a rename, so a second rename or a deletion cannot start from it while the
    // editor is open.
    if (renaming_ || list_widget_->count() == 0) {
        return nullptr;
    }
    auto* menu = new ZLMenu(list_widget_, 2);
    // Renaming and showing the file act on the current entry alone, so they are left out while the
    // header box is checked.
    const bool single = !all_check_cb_->isChecked();
    if (single) {
        menu->addAction(QStringLiteral("重命名"), this, &UserWorkWidget::OnRenameWorkAction);
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("删除"), this, &UserWorkWidget::OnDeleteWorksAction);
    if (single) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("查看文件"), this, &UserWorkWidget::OnDetailExploreAction);
    }
    return menu;
}

void UserWorkWidget::OnShowContextMenu(const QPoint& position) {
    if (ZLMenu* menu = BuildContextMenu()) {
        menu->exec(list_widget_->mapToGlobal(position));
    }
}

void UserWorkWidget::OnRenameWorkAction() {
    // Repeats the menu's condition because the slot is public and can be called without the menu.
    if (all_check_cb_->isChecked()) {
        return;
    }
    if (ItemUserWorkListWidget* row = CurrentRow()) {
        // Set before the editor opens, so that a finish signal, however early, comes after it and
        // can clear it.
        renaming_ = true;
        row->StartRename();
    }
}

void UserWorkWidget::OnDeleteWorksAction() {
    QList<int> ids;
    // Without select-all the current entry is the target. With it, the targets are the entries
    // still checked, so those toggled off by a click are spared.
    if (!all_check_cb_->isChecked()) {
        if (QListWidgetItem* item = list_widget_->currentItem()) {
            ids.append(Entry(item)->info->id);
        }
    } else {
        for (int i = 0; i < list_widget_->count(); ++i) {
            if (IsItemChecked(list_widget_->item(i))) {
                ids.append(Entry(list_widget_->item(i))->info->id);
            }
        }
    }
    auto* dialog = new DeleteWorkDialog(this);
    // The dialog runs on after this method returns, so the ids are captured by value: a later
    // change of selection does not alter what gets deleted.
    connect(dialog, &QDialog::finished, this, [this, dialog, ids](int result) {
        if (result == QDialog::Accepted) {
            presenter_->DeleteWorks(ids, dialog->IsDeleteFileChecked());
        }
    });
    // open() returns at once; the answer arrives through finished.
    dialog->open();
}

void UserWorkWidget::OnDetailExploreAction() {
    if (all_check_cb_->isChecked()) {
        return;
    }
    // Uses the entry directly, since the id is enough and no row has to be built.
    if (QListWidgetItem* item = list_widget_->currentItem()) {
        presenter_->ExploreWork(Entry(item)->info->id);
    }
}

void UserWorkWidget::OnRenameWorkFinish(int id, QString name) {
    // Cleared before the presenter runs, so the context menu comes back even when the rename is
    // refused.
    renaming_ = false;
    presenter_->RenameWork(id, name);
}

}  // namespace zerlin
