#include "view/track/item/sing_pattern_item.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/services/piano_module_service.h"
#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "view/editor/render_marks.h"
#include "view/editor/scaled_x_axis.h"
#include "view/track/track_state.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

const QColor kNoteColor(0x10, 0x12, 0x16);
const QColor kSilencedNoteColor(0x53, 0x56, 0x59);
constexpr double kMaxRowHeight = 5;

}  // namespace

std::shared_ptr<SingPattern> SingPatternItem::GetSingPattern() const {
    return std::dynamic_pointer_cast<SingPattern>(GetPattern());
}

int SingPatternItem::ModelRealPos() const { return GetPattern()->real_pos(); }

int SingPatternItem::ModelPlayPos() const { return GetPattern()->play_pos(); }

int SingPatternItem::ModelLength() const { return GetPattern()->play_dur(); }

void SingPatternItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    BasePatternItem::mouseDoubleClickEvent(event);
    const double h = boundingRect().height();
    const double a = std::max(0.0, event->pos().y() - 4) / (h - 8);
    const auto pattern = GetSingPattern();
    double pitch = 127 - 127 * a;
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
    emit PianoModuleService::GetInstance()->JumpPatternViewPort(
        static_cast<int>(event->scenePos().x() / ScaledXAxis::kUnit / factor), pitch);
}

void SingPatternItem::PaintContent(const QRectF& frame, QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                                   QWidget* /*widget*/, bool silenced) {
    const auto pattern = GetSingPattern();
    const int count = pattern->GetNoteCount();
    if (count == 0) {
        return;
    }
    const double s = PixelsPerTick();
    painter->save();
    painter->setClipRect(frame);

    // Rap of type 1 is drawn on one row from the tonics; everything else by key.
    const bool by_tonic = pattern->rap_type() == 1;
    int lowest = by_tonic ? 60 : INT_MAX;
    int highest = by_tonic ? 60 : -1;
    if (!by_tonic) {
        for (int i = 0; i < count; ++i) {
            lowest = std::min(lowest, pattern->GetNote(i)->key_index());
            highest = std::max(highest, pattern->GetNote(i)->key_index());
        }
    }
    const int rows = highest - lowest + 1;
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
    const double height = r >= 1 ? std::floor(r) : 1.0;
    for (int i = 0; i < count; ++i) {
        const Note& note = *pattern->GetNote(i);
        const int row = by_tonic ? note.tonic() : note.key_index();
        const double x = (note.start_pos() - play_pos) * s;
        const double y = frame.top() + (highest - row) * r + 4;
        const double width = std::max(1.0, (note.start_pos() + note.width_pos() - play_pos) * s - x);
        painter->drawRoundedRect(QRectF(x, y, width, height), 2, 2);
    }
    painter->restore();

    if (!silenced) {
        PaintRenderingState(frame, painter);
    }
}

void SingPatternItem::PaintRenderingState(const QRectF& frame, QPainter* painter) const {
    const auto pattern = GetSingPattern();
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work || !AudioControl::GetInstance()->CanOperate()) {
        return;  // hidden while a rendering request waits for its reply
    }
    const QMap<qint64, PatternSegment> segments = pattern->segments();
    if (segments.isEmpty()) {
        return;
    }
    const double s = PixelsPerTick();
    const int p = pattern->real_pos();
    const int o = pattern->play_pos();
    const int d = pattern->play_dur();
    const double origin = work->TickToSecond(p);
    painter->save();
    painter->setClipRect(frame);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setOpacity(0.3);
    painter->setPen(Qt::NoPen);
    // A stretch still waiting after a failed rendering will not come by itself: it shows red.
    const bool failed = state()->rendering_failed();
    for (const PatternSegment& segment : segments) {
        const int start = work->SecondToTick(origin + segment.start_seconds) - p - o;
        const int end = std::min(work->SecondToTick(origin + segment.end_seconds) - p - o, d);
        const RenderMark mark =
            segment.is_ready ? RenderMark::kReady : failed ? RenderMark::kFailed : RenderMark::kWaiting;
        painter->setBrush(RenderMarkColor(mark));
        painter->setOpacity(RenderMarkOpacity(mark));
        const double left = std::max(start, 0) * s;
        painter->drawRect(QRectF(left, frame.bottom() - 4, end * s - left, 4));
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->restore();
}

}  // namespace zerlin
