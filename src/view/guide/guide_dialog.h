#pragma once
#include <QDialog>
#include <QRect>
#include <QString>

namespace zerlin {

/// The beginner tour's bubble: a title, a text, a pointer triangle and the skip and next
/// buttons, all painted by hand. It only reports presses on its buttons; the tour that created
/// it connects them and closes it. GUI thread only.
class GuideDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QRect kSkipButton{150, 140, 80, 30};
    static constexpr QRect kNextButton{230, 140, 80, 30};
    /// The last card's red hint, below the buttons.
    static constexpr QRect kHintArea{20, 172, 310, 16};

    /// `arrow_side`: 0 right, 1 bottom, 2 left, 3 top, anything else no pointer. `step` is kept
    /// only when positive.
    GuideDialog(const QString& title, const QString& text, int arrow_side, QWidget* parent, int step);

    int step() const { return step_; }
    void set_step(int step) { step_ = step; }
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    int arrow_side() const { return arrow_side_; }

signals:
    void CloseGuide(int step);
    void NextGuide(int step);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int step_ = 0;
    QString title_;
    QString text_;
    int arrow_side_;
};

}  // namespace zerlin
