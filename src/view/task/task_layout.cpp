/*
 * Keeps the popup list of background tasks and reports its state to whoever shows it. AddTask
 * screens a task with CheckTaskAddable, builds a row widget, wires its signals, starts it and
 * passes it to UpdateTaskList, which all later row signals reach too. The rows are held three ways
 * that must stay in step: the list widget shows them, items_ drives the duplicate check and the
 * running scan, and list_items_ leads from a row widget to its list entry. UpdateTaskList ends by
 * emitting TaskUiChanged.
 */
#include "view/task/task_layout.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include "util/app_paths.h"
#include "view/task/task_item.h"
#include "view/task/task_model.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

TaskLayout::TaskLayout(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zerlin__TaskLayout"));
    setWindowTitle(tr("云端任务"));
    setFixedSize(400, 183);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setAttribute(Qt::WA_StyledBackground);
    // The #widget selector matches the object name set above, which keeps the colour off the
    // children; rename one and the other must follow.
    body->setStyleSheet(QStringLiteral("QWidget#widget{background-color:" THEME_PANEL ";}"));
    auto* column = new QVBoxLayout(body);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* head = new QWidget(body);
    head->setObjectName(QStringLiteral("widget_2"));
    // Takes 36 of the fixed 183 pixels, which leaves 147 for the list.
    head->setFixedHeight(36);
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("QWidget#widget_2{background-color:" THEME_BASE ";}"));
    auto* head_row = new QHBoxLayout(head);
    head_row->setObjectName(QStringLiteral("horizontalLayout_2"));
    head_row->setSpacing(0);
    head_row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("后台任务"), head);
    title->setObjectName(QStringLiteral("label"));
    title->setStyleSheet(QStringLiteral("color:white;font-size:11px;"));
    title->setAlignment(Qt::AlignCenter);
    head_row->addWidget(title);

    task_list_ = new QListWidget(body);
    task_list_->setObjectName(QStringLiteral("task_list_"));
    column->addWidget(head);
    column->addWidget(task_list_);
    outer->addWidget(body);

    setWindowFlags(windowFlags() | Qt::Popup);
    task_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    task_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    task_list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    task_list_->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent;border:none;}"
        "QListWidget::item:selected{background:transparent;}"));
    // The 4px margins on both sides of the 16px bar leave 8px, the width of the handle, and a 4px
    // radius then rounds its ends fully.
    task_list_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:16px;background:" THEME_GROOVE ";margin:4px;}"
        "QScrollBar::handle:vertical{width:8px;background:" THEME_HANDLE ";border-radius:4px;min-height:20px;}"
        "QScrollBar::handle:vertical:hover{background:" THEME_HANDLE_HOVER ";}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;width:0px;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:" THEME_SCROLL_PAGE ";"
        "border-radius:4px;}"));
}

void TaskLayout::AddTask(std::shared_ptr<TaskModel> task) {
    if (!task) {
        return;
    }
    if (!CheckTaskAddable(task->source_path())) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kError, QStringLiteral("添加失败：任务已存在"));
        return;
    }
    auto* list_item = new QListWidgetItem;
    auto* item = new TaskItem(task, task_list_);
    // Cancelling is the one signal that takes the row out. Success, failure and restart pass null,
    // so the row stays, still counts as a task and still blocks another file with the same MD5.
    connect(item, &TaskItem::TaskCancel, this, [this](TaskItem* row) { UpdateTaskList(row, false); });
    connect(item, &TaskItem::TaskSuccess, this, [this] { UpdateTaskList(nullptr, false); });
    connect(item, &TaskItem::TaskFail, this, [this] { UpdateTaskList(nullptr, false); });
    connect(item, &TaskItem::TaskRestart, this, [this] { UpdateTaskList(nullptr, false); });
    // The list entry doesn't measure the widget laid over it, so it needs the row's size to
    // reserve the height.
    list_item->setSizeHint(item->size());
    // The entry must be in the list before setItemWidget can attach a widget to it. Inserting at 0
    // while items_ appends makes the two orders opposite: after A and then B the list shows B, A
    // and items_ holds A, B.
    task_list_->insertItem(0, list_item);
    task_list_->setItemWidget(list_item, item);
    item->StartTask(task->source_path());
    list_items_.insert(item, list_item);
    UpdateTaskList(item, true);
    task_list_->updateGeometry();
}

bool TaskLayout::CheckTaskAddable(QString path) {
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // With no rows there is nothing to compare, so the file isn't hashed.
    if (items_.isEmpty()) {
        return true;
    }
    // Compares the MD5 rather than the path, so a copy of a file under another name is refused as
    // well.
    const QString md5 = AppPaths::FileMd5ByPath(path);
    for (const TaskItem* item : std::as_const(items_)) {
        if (item->GetFileMd5() == md5) {
            return false;
        }
    }
    return true;
}

void TaskLayout::UpdateTaskList(TaskItem* item, bool added) {
    if (item != nullptr && added) {
        items_.append(item);
        ZLToast::GetInstance()->ShowToast(ZLToast::kSuccess, QStringLiteral("添加任务成功：") + item->GetSourcePath());
    } else if (item != nullptr) {
        items_.removeAll(item);
        const auto found = list_items_.find(item);
        // A row that is no longer in the map is skipped, so a repeated removal can't delete its
        // entry twice.
        if (found != list_items_.end()) {
            QListWidgetItem* list_item = found.value();
            list_items_.erase(found);
            // Takes the row out of the list; the list widget deletes the row widget later.
            delete list_item;
        }
    }
    if (item != nullptr) {
        task_list_->updateGeometry();
        task_list_->update();
    }
    // Recomputed from all rows on every change instead of counted. If one of two running rows
    // finishes, the signal carries true, true; once the last row is cancelled it carries false,
    // false.
    bool running = false;
    for (const TaskItem* row : std::as_const(items_)) {
        if (row->IsRunning()) {
            running = true;
            break;
        }
    }
    emit TaskUiChanged(!items_.isEmpty(), running);
}

}  // namespace zerlin
