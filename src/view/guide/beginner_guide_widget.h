#pragma once
#include <QList>
#include <QRect>
#include <QWidget>

namespace zerlin {

/// The beginner tour overlay over the editing window. This form keeps the highlight rectangles
/// it is given but shows no tour yet: StartGuide reports the tour finished and closes the
/// overlay. GUI thread only.
class BeginnerGuideWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BeginnerGuideWidget(QWidget* parent = nullptr);

    /// In the parent's coordinates, in the order the tour visits them.
    void SetGuideRects(const QList<QRect>& rects) { rects_ = rects; }
    const QList<QRect>& guide_rects() const { return rects_; }

    void StartGuide();

signals:
    void GuideFinish();

private:
    QList<QRect> rects_;
};

}  // namespace zerlin
