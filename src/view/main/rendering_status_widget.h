#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace zerlin {

/// The editing window's status line for the singing: a notice that stays while the synthesis
/// service cannot be reached (with when it is tried again and a "重试" button), the legend of the
/// rendering marks, and the count of rendered fragments ("正在合成 3/12"). Follows the rendering
/// progress and the background rendering; GUI thread only.
class RenderingStatusWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit RenderingStatusWidget(QWidget* parent = nullptr);

    QWidget* notice() const { return notice_; }
    QLabel* notice_text() const { return notice_text_; }
    QPushButton* retry_button() const { return retry_button_; }
    QLabel* count_label() const { return count_label_; }

    /// Reads the progress and the retry plan again.
    void Refresh();

private:
    QWidget* notice_ = nullptr;
    QLabel* notice_text_ = nullptr;
    QPushButton* retry_button_ = nullptr;
    QLabel* count_label_ = nullptr;
    QTimer* countdown_ = nullptr;
};

}  // namespace zerlin
