/*
 * Keeps the scene as wide as the song at the current zoom and paints the time grid behind the
 * items. A scale change runs SyncSceneRect through a signal, while changes of duration or height
 * need an explicit call.
 */
#include "view/editor/zl_graphics_scene.h"

#include <QGraphicsView>
#include <QPainter>

#include <algorithm>

#include "view/editor/internal/time_grid.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/theme/palette.h"
#include "works/bean/work.h"

namespace zerlin {

ZLGraphicsScene::ZLGraphicsScene(ScaledXAxis* scale_x, QObject* parent) : QGraphicsScene(parent), scale_x_(scale_x) {
    // Without an index Qt searches the items linearly, but has no index to maintain when they move
    // or change.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    connect(scale_x_, &BaseScale::ScaleChanged, this, &ZLGraphicsScene::SyncSceneRect);
}

void ZLGraphicsScene::SyncSceneRect() {
    const std::shared_ptr<Work> work = scale_x_->work();
    // A missing work or a negative duration counts as 0, so the scene never gets a negative song
    // length.
    const int duration = work ? std::max(0, work->duration()) : 0;
    setSceneRect(0, 0, scale_x_->TickToSceneX(duration), GetSceneHeight());
}

void ZLGraphicsScene::drawBackground(QPainter* painter, const QRectF& exposed) {
    QGraphicsScene::drawBackground(painter, exposed);
    const std::shared_ptr<Work> work = scale_x_->work();
    if (!work) {
        return;
    }
    QRectF extent = sceneRect();
    const double first_view_height = views().isEmpty() ? 0 : views().first()->height();
    // The lines must reach the bottom even when the scene is shorter than the view: with 400 px
    // exposed, a scene of 228 and a view of 600, they are 600 px high.
    extent.setHeight(std::max({exposed.height(), extent.height(), first_view_height}));

    const double px = scale_x_->pixels_per_unit();
    // Only the exposed ticks are collected, so a small repaint stays cheap in a long song.
    const TimeGridLines grid = CollectTimeGrid(*work, px, scale_x_->SceneXToTick(exposed.left()),
                                               scale_x_->SceneXToTick(exposed.right()), scale_x_->view()->IsTrackView());
    const auto to_xs = [px](const std::vector<int64_t>& ticks) {
        QVector<double> xs;
        xs.reserve(static_cast<int>(ticks.size()));
        for (const int64_t t : ticks) {
            xs.append(static_cast<double>(t) * px);
        }
        return xs;
    };
    painter->save();
    painter->setOpacity(1);
    QPen solid(theme::Colour(THEME_GRID_LINE), 1);
    DrawVerticalLines(painter, to_xs(grid.bars), extent.top(), extent.bottom(), solid);
    DrawVerticalLines(painter, to_xs(grid.beats), extent.top(), extent.bottom(), solid);
    QPen dashed = solid;
    dashed.setDashPattern({3, 6});
    DrawVerticalLines(painter, to_xs(grid.grids), extent.top(), extent.bottom(), dashed);
    painter->restore();
}

}  // namespace zerlin
