#pragma once
#include <QWidget>

#include <memory>

class QPropertyAnimation;

namespace zerlin {

class TaskLayout;
class TaskModel;

/// The round spinner of background cloud tasks in the editing window's bottom-right corner:
/// shown while tasks exist, turning while one runs; a click opens or closes the task list.
/// GUI thread only.
class TaskLoading final : public QWidget {
    Q_OBJECT
public:
    explicit TaskLoading(QWidget* parent = nullptr);

    void AddTask(std::shared_ptr<TaskModel> task);

    QSize sizeHint() const override { return {48, 48}; }

    TaskLayout* Layout() const { return layout_; }
    int ArcAngle() const { return angle_; }
    bool IsTurning() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTaskUiChanged(bool has_task, bool running);

    int angle_ = 30;
    QPropertyAnimation* animation_ = nullptr;
    bool hover_ = false;
    TaskLayout* layout_ = nullptr;
};

}  // namespace zerlin
