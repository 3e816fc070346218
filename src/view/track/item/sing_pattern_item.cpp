/*
 * Draws a pattern's notes as small bars, with the voice outline behind them and the render
 * progress along the bottom edge, and answers hovers with a tooltip and double-clicks with a jump.
 * Painting goes from voice to notes to progress, placed by pixels per tick from the window's play
 * position. Progress is asked from the shared RenderProgress at each call, so the item keeps no
 * copy that could go stale. The text's place depends on the view, so a scroll has to be followed
 * by UpdateProgressText.
 */
#include "view/track/item/sing_pattern_item.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "app/services/piano_module_service.h"
#include "audio/render_progress.h"
#include "audio/voice_outlines.h"
#include "document/document.h"
#include "view/editor/render_marks.h"
#include "view/editor/scaled_x_axis.h"
#include "view/theme/palette.h"
#include "view/track/track_state.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// The colours are looked up once at static initialisation, not at each paint.
const QColor kNoteColor = theme::Colour(THEME_PATTERN_INK);
const QColor kVoiceColor = theme::Colour(THEME_TEXT, 80);
constexpr double kVoiceInset = 6;
constexpr double kStateBarHeight = 4;
const QColor kSilencedNoteColor = theme::Colour(THEME_HANDLE);
constexpr double kMaxRowHeight = 5;
constexpr double kProgressTextHeight = 12;
constexpr double kProgressTextInset = 4;

}  // namespace

SingPatternItem::SingPatternItem(TrackState* state, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                                 QGraphicsItem* parent)
    : BasePatternItem(state, std::move(track), std::move(pattern), parent) {
    // The voice is drawn column by column: only what is exposed.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

// Null when the pattern is of another type. The painting and progress code dereferences the result
// directly, so the item must be built on a SingPattern.
std::shared_ptr<SingPattern> SingPatternItem::GetSingPattern() const {
    return std::dynamic_pointer_cast<SingPattern>(GetPattern());
}

QRectF SingPatternItem::VisiblePart(const QRectF& frame, const QWidget* widget) const {
    // A view paints through its viewport, whose parent is the view. Any other widget, or none,
    // gives no scroll position to work from.
    const auto* view = widget != nullptr ? qobject_cast<const QGraphicsView*>(widget->parentWidget()) : nullptr;
    if (view == nullptr) {
        return frame;
    }
    const QRectF shown = mapFromScene(view->mapToScene(view->viewport()->rect()).boundingRect()).boundingRect();
    const QRectF part = frame.intersected(shown);
    // A frame wholly out of view falls back to its full area, so callers do not get an empty
    // rectangle.
    return part.isEmpty() ? frame : part;
}

QRectF SingPatternItem::ProgressTextRect(const QRectF& frame, const QWidget* widget) const {
    const QRectF visible = VisiblePart(frame, widget);
    // The text ends 2 pixels above the state bar: with a frame bottom of 60 it spans 42 to 54 and
    // the bar starts at 56. A visible part narrower than both insets gives width 0, not a negative
    // one.
    return QRectF(visible.left() + kProgressTextInset, frame.bottom() - kStateBarHeight - kProgressTextHeight - 2,
                  std::max(0.0, visible.width() - 2 * kProgressTextInset), kProgressTextHeight);
}

void SingPatternItem::UpdateProgressText() {
    if (ProgressText().isEmpty()) {
        return;
    }
    // The strip the text may take, a little taller than the text, over the whole pattern.
    const QRectF bounds = boundingRect();
    // This comes to 24 pixels. The full width matters because the text must also be erased from
    // where it stood before the scroll.
    const double strip = kStateBarHeight + kProgressTextHeight + 8;
    update(QRectF(bounds.left(), bounds.bottom() - strip, bounds.width(), strip));
}

int SingPatternItem::ModelRealPos() const { return GetPattern()->real_pos(); }

int SingPatternItem::ModelPlayPos() const { return GetPattern()->play_pos(); }

int SingPatternItem::ModelLength() const { return GetPattern()->play_dur(); }

void SingPatternItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    BasePatternItem::mouseDoubleClickEvent(event);
    const double h = boundingRect().height();
    // Uses the same 4-pixel margins as the note drawing: in a height of 68, a click at y 34 gives
    // 30 / 60 = 0.5, and one in the top margin gives 0.
    const double a = std::max(0.0, event->pos().y() - 4) / (h - 8);
    const auto pattern = GetSingPattern();
    double pitch = 127 - 127 * a;
    // Without notes the height spans keys 127 down to 0, so 0.5 gives 63.5. With keys from 48 to
    // 72 it spans just those, and 0.5 gives 60.
    if (pattern->GetNoteCount() > 0) {
        int highest = 0;
        int lowest = 127;
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            highest = std::max(highest, pattern->GetNote(i)->key_index());
            lowest = std::min(lowest, pattern->GetNote(i)->key_index());
        }
        pitch = highest - (highest - lowest) * a;
    }
    const ScaledXAxis* scale = state()->GetTimeScale();
    const double factor = scale != nullptr ? scale->factor() : 1.0;
    // Scene x includes the zoom, so dividing by both the unit width and the factor gives the tick.
    emit PianoModuleService::GetInstance()->JumpPatternViewPort(
        static_cast<int>(event->scenePos().x() / ScaledXAxis::kUnit / factor), pitch);
}

void SingPatternItem::PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option,
                                   QWidget* widget, bool silenced) {
    const auto pattern = GetSingPattern();
    const int count = pattern->GetNoteCount();
    // A pattern without notes gets no voice and no progress either.
    if (count == 0) {
        return;
    }
    const double s = PixelsPerTick();
    painter->save();
    // Notes outside the play window are still drawn below, with x left of the frame or past its
    // end; the clip cuts them off.
    painter->setClipRect(frame);
    if (!silenced) {
        PaintVoice(frame, painter, option);
    }

    // Rap of type 1 is drawn on one row from the tonics; everything else by key.
    const bool by_tonic = pattern->rap_type() == 1;
    // The fixed 60 makes one row, and a tonic is placed by its distance from it: at the capped row
    // height of 5, a tonic of 61 lies 5 pixels higher.
    int lowest = by_tonic ? 60 : INT_MAX;
    int highest = by_tonic ? 60 : -1;
    if (!by_tonic) {
        for (int i = 0; i < count; ++i) {
            lowest = std::min(lowest, pattern->GetNote(i)->key_index());
            highest = std::max(highest, pattern->GetNote(i)->key_index());
        }
    }
    const int rows = highest - lowest + 1;
    // Keys 48 to 72 in a height of 68 make 25 rows of 60 / 25 = 2.4 pixels. Keys 60 to 64 would
    // get 12 each, so they are capped at 5 and the block is shifted down by (68 - 25) / 2 = 21.5.
    // The clip was set before the shift and does not move with it.
    double r = (frame.height() - 8) / rows;
    if (r > kMaxRowHeight) {
        r = kMaxRowHeight;
        painter->translate(0, (frame.height() - rows * kMaxRowHeight) * 0.5);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(silenced ? kSilencedNoteColor : kNoteColor);
    painter->setOpacity(1);
    painter->setRenderHint(QPainter::Antialiasing);
    const int play_pos = GetPlayPos();
    // Rounding down keeps bars on neighbouring rows from overlapping; below one pixel per row a
    // bar still gets 1 so that it stays visible.
    const double height = r >= 1 ? std::floor(r) : 1.0;
    for (int i = 0; i < count; ++i) {
        const Note& note = *pattern->GetNote(i);
        const int row = by_tonic ? note.tonic() : note.key_index();
        // Note positions count from the start of the content. With a play position of 480 and 0.1
        // pixels per tick, a note at 960 starts at x 48.
        const double x = (note.start_pos() - play_pos) * s;
        const double y = frame.top() + (highest - row) * r + 4;
        const double width = std::max(1.0, (note.start_pos() + note.width_pos() - play_pos) * s - x);
        painter->drawRoundedRect(QRectF(x, y, width, height), 2, 2);
    }
    // The centring shift must be undone before the progress is drawn, or the bar would leave the
    // bottom edge.
    painter->restore();

    if (!silenced) {
        PaintRenderingState(frame, painter, widget);
    }
}

void SingPatternItem::PaintVoice(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* option) const {
    const auto pattern = GetSingPattern();
    const auto work = state()->document().work();
    if (!work) {
        return;
    }
    const QList<VoiceOutline> outlines = VoiceOutlines::GetInstance()->OutlinesOf(*pattern);
    if (outlines.isEmpty()) {
        return;
    }
    VoiceOutlineGeometry geometry;
    geometry.pixels_per_tick = PixelsPerTick();
    // The content starts left of the frame when its head is trimmed: a play position of 480 at 0.1
    // pixels per tick gives -48.
    geometry.origin_x = -GetPlayPos() * geometry.pixels_per_tick;
    geometry.centre_y = frame.center().y();
    geometry.half_height = std::max(0.0, frame.height() * 0.5 - kVoiceInset);
    // Without the exposed part (a paint outside a view), the whole frame.
    const QRectF exposed =
        option != nullptr && !option->exposedRect.isNull() ? option->exposedRect.intersected(frame) : frame;
    PaintVoiceOutline(painter, *work, *pattern, outlines, geometry, exposed.left(), exposed.right(), kVoiceColor);
}

QString SingPatternItem::ProgressText() const {
    const RenderProgress::Counts counts = RenderProgress::GetInstance()->CountsOf(*GetSingPattern());
    const int total = counts.total();
    // The zero check also guards the division below.
    if (total == 0 || counts.ready == total) {
        return {};
    }
    // Work in progress outranks waiting, and waiting outranks failure. The percentage is rounded
    // down, so 199 of 200 reads 99 and an unfinished pattern does not show 100.
    if (counts.rendering > 0) {
        return QObject::tr("合成中 %1%").arg(counts.ready * 100 / total);
    }
    if (counts.waiting > 0) {
        return RenderProgress::StateName(RenderProgress::State::kWaiting);
    }
    return QObject::tr("合成失败 %1/%2").arg(counts.failed).arg(total);
}

QString SingPatternItem::RenderTip() const {
    const auto pattern = GetSingPattern();
    RenderProgress* progress = RenderProgress::GetInstance();
    const RenderProgress::Counts counts = progress->CountsOf(*pattern);
    if (counts.total() == 0) {
        return {};
    }
    QStringList lines;
    // The order here is the order of the lines in the tip; kinds with a count of zero are left
    // out.
    const std::pair<RenderProgress::State, int> kinds[] = {{RenderProgress::State::kReady, counts.ready},
                                                           {RenderProgress::State::kRendering, counts.rendering},
                                                           {RenderProgress::State::kWaiting, counts.waiting},
                                                           {RenderProgress::State::kFailed, counts.failed}};
    for (const auto& [state, count] : kinds) {
        if (count > 0) {
            lines.append(QObject::tr("%1 %2/%3").arg(RenderProgress::StateName(state)).arg(count).arg(counts.total()));
        }
    }
    if (counts.failed > 0) {
        // The first failed fragment's cause; they almost always share it.
        const auto segments = pattern->segments();
        for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
            QString reason;
            // The reason is filled in by the same call that gives the state, so it belongs to this
            // fragment.
            if (progress->StateOf(*pattern, segments, it.key(), &reason) == RenderProgress::State::kFailed) {
                lines.append(RenderStateTip(RenderProgress::State::kFailed, reason));
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void SingPatternItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    BasePatternItem::hoverEnterEvent(event);
    setToolTip(RenderTip());
}

void SingPatternItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    BasePatternItem::hoverMoveEvent(event);
    // Rebuilt on each move, so the tip follows the progress while the pointer stays on the item.
    setToolTip(RenderTip());
}

void SingPatternItem::PaintRenderingState(const QRectF& frame, QPainter* painter, const QWidget* widget) const {
    const auto pattern = GetSingPattern();
    const auto work = state()->document().work();
    if (!work) {
        return;
    }
    const QMap<qint64, PatternSegment> segments = pattern->segments();
    RenderProgress* progress = RenderProgress::GetInstance();
    const double s = PixelsPerTick();
    const int p = pattern->real_pos();
    const int o = pattern->play_pos();
    const int d = pattern->play_dur();
    // Fragment times count from the pattern's start, while the work converts times of the whole
    // song, so this is added before going back to ticks.
    const double origin = work->TickToSecond(p);
    painter->save();
    painter->setClipRect(frame);
    // Without smoothing the bars keep hard edges where fragments meet.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
        // Gaps hold no singing: only fragments get a mark.
        const RenderProgress::State state = progress->StateOf(*pattern, segments, it.key());
        if (state == RenderProgress::State::kNone) {
            continue;
        }
        // Ticks from the window's start: with the pattern at 1920 and a play position of 480, a
        // fragment starting at song tick 2880 gives 480.
        const int start = work->SecondToTick(origin + it->start_seconds) - p - o;
        const int end = std::min(work->SecondToTick(origin + it->end_seconds) - p - o, d);
        const double left = std::max(start, 0) * s;
        // Drops fragments trimmed off at either side. One from -240 to 480 is kept and drawn from
        // 0; one ending at -100 is skipped.
        if (end * s <= left) {
            continue;
        }
        painter->setBrush(RenderStateColor(state));
        painter->drawRect(QRectF(left, frame.bottom() - kStateBarHeight, end * s - left, kStateBarHeight));
    }
    const QString text = ProgressText();
    if (!text.isEmpty()) {
        QFont font;
        font.setPointSize(8);
        painter->setFont(font);
        const RenderProgress::Counts counts = progress->CountsOf(*pattern);
        // Must follow the same precedence as ProgressText, or the colour would disagree with the
        // words.
        const RenderProgress::State shown = counts.rendering > 0  ? RenderProgress::State::kRendering
                                            : counts.waiting > 0 ? RenderProgress::State::kWaiting
                                                                 : RenderProgress::State::kFailed;
        painter->setPen(RenderStateColor(shown).lighter(shown == RenderProgress::State::kWaiting ? 140 : 110));
        // At the right of the part in view: a long pattern's far end is usually off-screen.
        painter->drawText(ProgressTextRect(frame, widget), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter->restore();
}

}  // namespace zerlin
