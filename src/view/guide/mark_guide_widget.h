#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "view/guide/mark_guide_dialog.h"

namespace zerlin {

/// The marker-lane guide, shown once: a plain dim overlay over the editing window and two
/// bubbles below the track area's control-area button. The first opens the lane area, the
/// second comes after an example marker was inserted. Closing only hides it. GUI thread only.
class MarkGuideWidget final : public QWidget {
    Q_OBJECT
public:
    explicit MarkGuideWidget(QWidget* parent = nullptr);

    /// `anchor` in the parent's coordinates.
    void StartGuide(QRect anchor);
    QRect anchor() const { return anchor_; }
    /// The bubble shown last (null before StartGuide).
    MarkGuideDialog* current_bubble() const { return bubble_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowSecondBubble();
    QPoint BubblePosition(int dx, int dy) const;

    QRect anchor_;
    QPointer<MarkGuideDialog> bubble_;
};

}  // namespace zerlin
