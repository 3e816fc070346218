/*
 * Paints the play head and the last-start marker over an editor. Each repaint reads the positions
 * in seconds from AudioControl and maps them through the work and the time axis to a viewport x.
 * The widget stores no position, so a change of playback, zoom or scroll shows only once it is
 * repainted.
 */
#include "view/editor/time_line_widget.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "audio/audio_control.h"
#include "view/editor/internal/row_bands.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/theme/palette.h"
#include "works/bean/work.h"

namespace zerlin {

TimeLineWidget::TimeLineWidget(ScaledXAxis* scale_x, QWidget* parent) : QWidget(parent), scale_x_(scale_x) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
    // Leaves whatever paintEvent does not fill see-through, so the ruler and editor stay visible
    // beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Without a work the tick is 0, the song's start. Ticks are whole, so at factor 30 the result
// moves in steps of 3 px. paintEvent uses it as its own x, so the widget's left edge must lie on
// the viewport's.
double TimeLineWidget::SecondsToViewX(double seconds) const {
    const std::shared_ptr<Work> work = scale_x_->work();
    const int tick = work ? work->SecondToTick(seconds) : 0;
    return ScaledXAxis::MapSceneXToView(scale_x_->view(), scale_x_->TickToSceneX(tick));
}

void TimeLineWidget::paintEvent(QPaintEvent* /*event*/) {
    const AudioControl* transport = AudioControl::GetInstance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.5);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);

    // A rounded shield in the lower part of the ruler, with a 1-px stem through the editor.
    const double x = SecondsToViewX(transport->GetPos());
    const QRectF r(x - 8, 18, 16, 16);
    const double bottom = height();
    QPainterPath head;
    // The outline runs clockwise from the left side: rounded top corners, straight sides down to
    // half height, then two curves narrowing to a foot 1 px wide. For x = 100 the head spans 92 to
    // 108 and its foot 99.5 to 100.5, the width of the stem.
    head.moveTo(r.left(), r.top() + r.height() * 0.25);
    head.quadTo(r.topLeft(), QPointF(r.left() + r.width() / 3, r.top()));
    head.lineTo(r.right() - r.width() / 3, r.top());
    head.quadTo(r.topRight(), QPointF(r.right(), r.top() + r.height() * 0.25));
    head.lineTo(r.right(), r.bottom() - r.height() * 0.5);
    head.cubicTo(QPointF(r.right(), r.bottom() - r.height() * 0.25),
                 QPointF(r.right() - r.width() * 0.375, r.bottom() - r.height() * 0.375),
                 QPointF(r.center().x() + 0.5, r.bottom()));
    head.lineTo(r.center().x() - 0.5, r.bottom());
    head.cubicTo(QPointF(r.left() + r.width() * 0.375, r.bottom() - r.height() * 0.375),
                 QPointF(r.left(), r.bottom() - r.height() * 0.25), QPointF(r.left(), r.bottom() - r.height() * 0.5));
    head.closeSubpath();
    painter.fillPath(head, Qt::white);
    // The stem runs the editor's height: filled in short bands, its repaint stays on this thread.
    ForEachRowBand(painter, QRectF(r.center().x() - 0.5, r.bottom(), 1, bottom - r.bottom()), [&](const QRectF& band) {
        QPainterPath stem;
        stem.addRect(band);
        painter.fillPath(stem, Qt::white);
    });

    const std::shared_ptr<Work> work = scale_x_->work();
    const double last = transport->GetLastPlayPos();
    // Within 5 ms of the play head the marker is left out, as the two would nearly coincide.
    if (work && work->is_last_play() && std::abs(last - transport->GetPos()) > 0.005) {
        const double xl = SecondsToViewX(last);
        QPen marker(theme::Colour(THEME_ACCENT));
        // Dash lengths are in pen widths, here 1 px: 5 px drawn, 3 px left open.
        marker.setDashPattern({5, 3});
        painter.setPen(marker);
        painter.drawLine(QPointF(xl, 30), QPointF(xl, bottom));
    }
}

}  // namespace zerlin
