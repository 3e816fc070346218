#pragma once
#include <QList>
#include <QWidget>

#include <memory>

namespace zerlin {

struct TaskModel;

/// The spinner of background cloud tasks in the editing window's bottom-right corner. This form
/// keeps the tasks it is handed but neither runs them nor shows itself. GUI thread only.
class TaskLoading final : public QWidget {
    Q_OBJECT
public:
    explicit TaskLoading(QWidget* parent = nullptr);

    void AddTask(std::shared_ptr<TaskModel> task);
    const QList<std::shared_ptr<TaskModel>>& tasks() const { return tasks_; }

private:
    QList<std::shared_ptr<TaskModel>> tasks_;
};

}  // namespace zerlin
