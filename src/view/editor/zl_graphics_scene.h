#pragma once
#include <QGraphicsScene>

namespace zerlin {

class ScaledXAxis;

/// The scene base of both editors: as wide as the song at the current zoom, as high as the
/// subclass says, with the adaptive time grid painted behind every item. GUI thread only.
class ZLGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    ZLGraphicsScene(ScaledXAxis* scale_x, QObject* parent);

    ScaledXAxis* scale_x() const { return scale_x_; }

    virtual double GetSceneHeight() const = 0;

public slots:
    /// Subclasses call it whenever the duration or their height changes.
    void SyncSceneRect();

protected:
    void drawBackground(QPainter* painter, const QRectF& exposed) override;

private:
    ScaledXAxis* scale_x_;
};

}  // namespace zerlin
