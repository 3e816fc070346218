/*
 * Draws the open pattern's voice outline inside a cached rectangle. UpdateGeometry stores the
 * pattern's rectangle in rect_, which the scene receives as the item's bounds, so it has to run
 * after a change of pattern, position or zoom. The paint method compares that cache with the
 * current rectangle, takes the vertical extent from Band and hands the result to
 * PaintVoiceOutline.
 */
#include "view/piano/voice_outline_item.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

#include "audio/voice_outlines.h"
#include "document/document.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/render_marks.h"
#include "view/piano/piano_state.h"
#include "view/theme/palette.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr float kOpacity = 0.28f;

}  // namespace

VoiceOutlineItem::VoiceOutlineItem(PianoState* controller) : controller_(controller) {
    setZValue(kZValue);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // Without this flag Qt fills exposedRect with the whole bounding rectangle, and paint could
    // not limit the outline to the exposed stretch.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    UpdateGeometry();
}

QRectF VoiceOutlineItem::PatternRect() const {
    const auto& pattern = controller_->pattern();
    if (!pattern) {
        return {};
    }
    const double ppt = controller_->PixelsPerTick();
    return {pattern->real_pos() * ppt, 0.0, pattern->real_dur() * ppt,
            PianoScaleYAxis::kRows * controller_->RowHeight()};
}

void VoiceOutlineItem::UpdateGeometry() {
    const QRectF rect = PatternRect();
    if (rect != rect_) {
        // Must come before rect_ changes, because the scene still needs the old boundingRect to
        // find and repaint the item.
        prepareGeometryChange();
        rect_ = rect;
    }
    // Repaints even when the rectangle is unchanged, since the notes' keys and the track colour
    // are not part of it.
    update();
}

QRectF VoiceOutlineItem::Band() const {
    const auto& pattern = controller_->pattern();
    if (!pattern || pattern->GetNoteCount() == 0) {
        return {};
    }
    const bool by_tonic = pattern->rap_type() == 1;
    // Starting at opposite ends lets the first note set both bounds.
    int lowest = 127;
    int highest = 0;
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const Note& note = *pattern->GetNote(i);
        const int key = by_tonic ? note.tonic() : note.key_index();
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }
    const double h = controller_->RowHeight();
    // A note of key k fills the row from (127 - k) × h down one row.
    const double top = (127 - highest - kMarginRows) * h;
    // With keys 60 to 72 and rows of 10 pixels, top is (127 - 72 - 2) × 10 = 530 and bottom is
    // (128 - 60 + 2) × 10 = 700.
    const double bottom = (128 - lowest + kMarginRows) * h;
    return QRectF(rect_.left(), top, rect_.width(), bottom - top);
}

void VoiceOutlineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* /*widget*/) {
    const auto& pattern = controller_->pattern();
    const auto work = controller_->document().work();
    if (!pattern || !work || rect_ != PatternRect()) {
        // The pattern moved or the zoom changed without a relayout yet: drawn after it.
        return;
    }
    const QList<VoiceOutline> outlines = VoiceOutlines::GetInstance()->OutlinesOf(*pattern);
    const QRectF band = Band();
    if (outlines.isEmpty() || band.isEmpty()) {
        return;
    }
    const QRectF exposed = option->exposedRect.isNull() ? rect_ : option->exposedRect.intersected(rect_);
    VoiceOutlineGeometry geometry;
    geometry.origin_x = rect_.left();
    geometry.pixels_per_tick = controller_->PixelsPerTick();
    geometry.centre_y = band.center().y();
    geometry.half_height = band.height() * 0.5;
    QColor colour(controller_->track() ? controller_->track()->color() : QStringLiteral(THEME_TEXT));
    colour.setAlphaF(kOpacity);
    PaintVoiceOutline(painter, *work, *pattern, outlines, geometry, exposed.left(), exposed.right(), colour);
}

}  // namespace zerlin
