/*
 * Paints a miniature of the tracks inside the scroll handle, then the handle's frame and grips
 * over it. Patterns are placed along the whole bar in proportion to the song and clipped to the
 * handle, so only the part under the handle is seen.
 */
#include "view/editor/zl_track_hor_scroll_bar.h"

#include <QPainter>

#include <algorithm>

#include "document/document.h"
#include "view/theme/palette.h"
#include "works/bean/pattern.h"
#include "works/bean/pattern_track.h"
#include "works/bean/work.h"

namespace zerlin {

ZLTrackHorScrollBar::ZLTrackHorScrollBar(Document& document, QWidget* parent)
    : BaseScrollbar(Qt::Horizontal, parent), document_(document) {
    SetScaleDragEnabled(true);
}

void ZLTrackHorScrollBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect handle = HandleRect();
    const std::shared_ptr<Work> work = document_.work();
    const int tracks = work ? work->GetTrackCount() : 0;
    if (tracks > 0 && work->duration() > 0) {
        const double duration = work->duration();
        const double row = 27.0 / tracks;
        const double span = width() - 6;
        const double clip_left = handle.left() + 3;
        const double clip_right = handle.left() + handle.width() - 3;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < tracks; ++i) {
            const auto track = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(i));
            // Tracks of another type and empty tracks are skipped but keep their row, since
            // positions follow the track index.
            if (!track || track->GetPatternCount() == 0) {
                continue;
            }
            painter.setBrush(QColor(track->color()));
            // The rows share 27 px: three tracks get rows of 9 px, tops at 2, 12 and 21, and a
            // height of 6. With many tracks the height stops shrinking at 1 px.
            const double y = i * 27.0 / tracks + (i == 0 ? 2 : row / 3);
            const double h = std::max(1.0, std::min(10.0, row * 2 / 3));
            for (int p = 0; p < track->GetPatternCount(); ++p) {
                const std::shared_ptr<Pattern> pattern = track->GetPattern(p);
                // Time maps to the bar's width less 3 px at either end. At width 206 and duration
                // 9600, a pattern from 2400 lasting 4800 runs from x 53 to 153.
                const double x1 = (pattern->real_pos() + pattern->play_pos()) / duration * span + 3;
                const double x2 = x1 + pattern->play_dur() / duration * span;
                const double left = std::max(x1, clip_left);
                const double right = std::min(x2, clip_right);
                if (right > left) {
                    painter.drawRect(QRectF(left, y, right - left, h));
                }
            }
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPen frame(theme::Colour(THEME_HANDLE));
    frame.setWidthF(1.5);
    painter.setPen(frame);
    painter.setBrush(theme::Colour(THEME_TEXT, static_cast<int>(0.12 * 255)));
    painter.drawRoundedRect(QRectF(handle.left() + 3, handle.top(), handle.width() - 6, handle.height()), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_HANDLE));
    painter.drawRoundedRect(QRectF(handle.left(), handle.top() + 4, 6, 22), 2, 2);
    // QRect::right() is left + width - 1, so subtracting 5 sets the 6 px grip flush with the
    // handle's end.
    painter.drawRoundedRect(QRectF(handle.right() - 5, handle.top() + 4, 6, 22), 2, 2);
}

}  // namespace zerlin
