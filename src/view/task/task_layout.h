#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

class QListWidget;
class QListWidgetItem;

namespace zerlin {

class TaskItem;
class TaskModel;

/// The popup list "后台任务": one row per cloud task, newest on top, no two rows for the same
/// audio content. GUI thread only.
class TaskLayout final : public QWidget {
    Q_OBJECT
public:
    explicit TaskLayout(QWidget* parent = nullptr);

    /// Adds and starts a row for the task, or toasts "添加失败：任务已存在".
    void AddTask(std::shared_ptr<TaskModel> task);
    /// False when no file is at `path` or a row already holds a file with its MD5.
    bool CheckTaskAddable(QString path);
    /// Bookkeeping after a change (row added, row leaving, or null for a state change), then
    /// TaskUiChanged.
    void UpdateTaskList(TaskItem* item, bool added);

    const QList<TaskItem*>& Items() const { return items_; }
    QListWidget* TaskList() const { return task_list_; }

signals:
    void TaskUiChanged(bool has_task, bool running);

private:
    QListWidget* task_list_ = nullptr;
    QList<TaskItem*> items_;
    QMap<TaskItem*, QListWidgetItem*> list_items_;
};

}  // namespace zerlin
