#include "view/task/task_loading.h"

#include "view/task/task_model.h"

namespace zerlin {

TaskLoading::TaskLoading(QWidget* parent) : QWidget(parent) { setFixedSize(60, 60); }

void TaskLoading::AddTask(std::shared_ptr<TaskModel> task) {
    if (task) {
        tasks_.append(std::move(task));
    }
}

}  // namespace zerlin
