/*
 * Draws one note of the piano roll and turns hover and mouse input on it into edits. Two states
 * feed each getter: the committed values in the note, and the pending copies that BeginEdit takes
 * and that stand in for them while editing_ is set. Geometry, child texts and painting mostly read
 * through the Effective getters, so a drag shows its result before anything is written. A left
 * press marks the selected items, the first moves settle which kind of drag it is, the edge or
 * move operation then handles further moves, and the release asks the controller to commit.
 * CommitEdit compares pending with committed values and adds undo commands for the differences.
 */
#include "view/piano/sing_note_item.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "document/document.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/render_marks.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/text_edit_item.h"
#include "view/piano/tone_edit_item.h"
#include "edit/command/note_consonant_command.h"
#include "edit/command/note_geometry_command.h"
#include "edit/command/note_lyric_command.h"
#include "edit/command/note_sp_command.h"
#include "edit/command/note_tone_command.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Compared with what MenuEditObj::GetTool returns for the notes area, so both tool values have to
// stay in step with that menu.
constexpr int kEraserTool = 2;
constexpr int kSplitTool = 4;
// Reach in pixels to either side of an edge. The tests are strict, so a pointer 3.9 px away grabs
// the edge and one exactly 4 px away does not.
constexpr double kEdgeGrab = 4;
// Narrower notes hide their lyric outside lyric edit mode.
constexpr double kLyricMinWidth = 18;

}  // namespace

// Selection and hover are switched on here because itemChange and the hover handlers depend on
// them. ItemIsMovable is not set: Qt's own dragging would move the item without touching the
// pending values.
SingNoteItem::SingNoteItem(PianoState* controller, std::shared_ptr<Note> note)
    : controller_(controller), note_(std::move(note)), move_op_(controller), edge_op_(controller) {
    setFlag(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
    CreateChildItems();
}

// The texts are children of this item, so they follow its position and are destroyed with it. The
// tone editor is made only on a rap track whose RapType is not -1, which is why other methods test
// tone_item_ before using it.
void SingNoteItem::CreateChildItems() {
    lyric_item_ = new TextEditItem(true, this);
    lyric_item_->SetText(EffectiveLyric());
    pinyin_item_ = new TextEditItem(false, this);
    pinyin_item_->SetText(EffectivePronunciation());
    const bool edit_mode = EditWordManager::GetInstance()->IsEditMode();
    pinyin_item_->setVisible(edit_mode);
    const auto& track = controller_->track();
    if (track && track->is_rap_track() && controller_->RapType() != -1) {
        tone_item_ = new ToneEditItem(this);
        tone_item_->SetTone(EffectiveTone());
        tone_item_->setVisible(edit_mode);
    }
}

// UpdatePosition asks EditWordManager for the mode instead of using the argument here, so the
// manager must already hold the new mode when this is called; otherwise the lyric of a narrow note
// gets the wrong visibility.
void SingNoteItem::ApplyLyricEditMode(bool on) {
    pinyin_item_->setVisible(on);
    pinyin_item_->EditModeChanged();
    lyric_item_->EditModeChanged();
    if (tone_item_ != nullptr) {
        tone_item_->setVisible(on);
        tone_item_->EditModeChanged();
    }
    RefreshTexts();
    UpdatePosition();
}

// ==== Effective values

int SingNoteItem::EffectiveStart() const { return editing_ ? pending_start_ : note_->start_pos(); }

int SingNoteItem::EffectiveLength() const { return editing_ ? pending_length_ : note_->width_pos(); }

// With RapType 1 the row comes from the note's tonic, even during an edit, so a changed
// pending_key_ does not shift the note vertically in that mode.
int SingNoteItem::EffectiveKey() const {
    if (controller_->RapType() == 1) {
        return note_->tonic();
    }
    return editing_ ? pending_key_ : note_->key_index();
}

QString SingNoteItem::EffectiveLyric() const { return editing_ ? pending_lyric_ : note_->lyric(); }

QString SingNoteItem::EffectivePronunciation() const {
    return editing_ ? pending_pronunciation_ : note_->pronouncing();
}

int SingNoteItem::EffectiveConsonantLen() const {
    return editing_ ? pending_consonant_len_ : note_->GetConsonantLen();
}

int SingNoteItem::EffectiveSpLen() const { return editing_ ? pending_sp_len_ : note_->GetSpLen(); }

int SingNoteItem::EffectiveTone() const { return editing_ ? pending_tone_ : note_->tone(); }

// ==== Editing

void SingNoteItem::BeginEdit() {
    // A second call during an edit must not reload the pending values, or the changes gathered so
    // far would be lost.
    if (editing_) {
        return;
    }
    // Starts are kept at or above 0 within the pattern. A note committed at -5 begins its edit at
    // 0, and CommitEdit then sees that as a change of position.
    pending_start_ = std::max(0, note_->start_pos());
    pending_length_ = note_->width_pos();
    pending_key_ = note_->key_index();
    pending_lyric_ = note_->lyric();
    pending_pronunciation_ = note_->pronouncing();
    pending_consonant_len_ = note_->GetConsonantLen();
    pending_sp_len_ = note_->GetSpLen();
    pending_tone_ = note_->tone();
    // Set only after all the pending fields are filled, since from here on the Effective getters
    // return them.
    editing_ = true;
    RefreshTexts();
}

// Only stores the clamped value; the item moves on the next UpdatePosition. Asking for tick -30
// gives 0.
void SingNoteItem::SetPendingStart(int tick) { pending_start_ = std::max(0, tick); }

// Stores both texts as a pair without showing them; the child items pick them up on the next
// RefreshTexts.
void SingNoteItem::SetPendingLyric(const QString& lyric, const QString& pronunciation) {
    pending_lyric_ = lyric;
    pending_pronunciation_ = pronunciation;
}

// Builds the undo text from the parts that changed. A change of key alone has its own wording;
// otherwise the parts are joined, so start and length together give "音符位置、长度改变".
QString SingNoteItem::GeometryChangeText(bool start, bool length, bool key) {
    if (key && !start && !length) {
        return QObject::tr("音高改变");
    }
    QStringList parts;
    if (start) {
        parts << QObject::tr("位置");
    }
    if (length) {
        parts << QObject::tr("长度");
    }
    if (key) {
        parts << QObject::tr("音高");
    }
    return QObject::tr("音符%1改变").arg(parts.join(QStringLiteral("、")));
}

// Adds one child command per kind of change to `parent`, which owns them, so that they undo
// together. With `with_text` set, `parent` must not be null, as its text is written here. Does
// nothing outside an edit.
void SingNoteItem::CommitEdit(bool with_text, QUndoCommand* parent) {
    if (!editing_) {
        return;
    }
    const Note& note = *note_;
    // Old values are read from the note and new ones from the pending fields, so an edit that ends
    // where it began adds no geometry command.
    if (pending_start_ != note.start_pos() || pending_length_ != note.width_pos() ||
        pending_key_ != note.key_index()) {
        auto* command = new NoteGeometryCommand(controller_->document(), controller_->opened(), note_, parent);
        command->SetOldGeometry(note.start_pos(), note.width_pos(), note.key_index());
        command->SetNewGeometry(pending_start_, pending_length_, pending_key_);
        if (with_text) {
            parent->setText(GeometryChangeText(pending_start_ != note.start_pos(), pending_length_ != note.width_pos(),
                                               pending_key_ != note.key_index()));
        }
    }
    // Lyric and pronunciation travel in one command, so changing either records both. Each later
    // block may overwrite the parent's text: if geometry and lyric both changed, the lyric wording
    // remains.
    if (pending_lyric_ != note.lyric() || pending_pronunciation_ != note.pronouncing()) {
        auto* command = new NoteLyricCommand(controller_->document(), controller_->opened(), note_, parent);
        command->SetOldLyric(note.lyric(), note.pronouncing());
        command->SetNewLyric(pending_lyric_, pending_pronunciation_);
        if (with_text) {
            parent->setText(QObject::tr("音符歌词修改"));
        }
    }
    if (note.GetConsonantLen() != pending_consonant_len_) {
        auto* command = new NoteConsonantCommand(controller_->document(), controller_->opened(), note_, parent);
        command->SetOldValue(note.GetConsonantLen());
        command->SetNewValue(pending_consonant_len_);
        if (with_text) {
            parent->setText(QObject::tr("修改辅音长度"));
        }
    }
    if (note.GetSpLen() != pending_sp_len_) {
        auto* command = new NoteSpCommand(controller_->document(), controller_->opened(), note_, parent);
        command->SetOldValue(note.GetSpLen());
        command->SetNewValue(pending_sp_len_);
        if (with_text) {
            parent->setText(QObject::tr("修改呼吸"));
        }
    }
    if (note.tone() != pending_tone_ && with_text) {
        auto* command = new NoteToneCommand(controller_->document(), controller_->opened(), note_, parent);
        command->SetOldValue(note.tone());
        command->SetNewValue(pending_tone_);
        parent->setText(QObject::tr("修改声调"));
    }
    // Cleared before the refresh so that the child texts show the note's own values again instead
    // of the pending ones.
    editing_ = false;
    RefreshTexts();
}

// ==== Geometry

QRectF SingNoteItem::NoteRect() const {
    return QRectF(0, 0, EffectiveLength() * controller_->PixelsPerTick(), controller_->RowHeight());
}

// Runs from the consonant's start up to the note's start: 30 ticks at 0.5 px per tick cover x -15
// to 0. Empty for a zero length, and outside phoneme mode unless this is the current note.
QRectF SingNoteItem::ConsonantRect() const {
    const int c = EffectiveConsonantLen();
    if ((!controller_->phoneme_mode() && !IsCurrentNote()) || c == 0) {
        return {};
    }
    const double px = controller_->PixelsPerTick();
    return QRectF(-c * px, 0, c * px, controller_->RowHeight());
}

// A 2 px line centred on the consonant's left edge, reaching 8 px past the row above and below.
// With that edge at -15 it spans x -16 to -14.
QRectF SingNoteItem::ConsonantLineRect() const {
    const int c = EffectiveConsonantLen();
    if (!controller_->phoneme_mode() || c == 0) {
        return {};
    }
    return QRectF(-c * controller_->PixelsPerTick() - 1, -8, 2, controller_->RowHeight() + 16);
}

// An 8 px square centred on the same edge as the line, from y -16 to -8, so it sits right on the
// line's upper end.
QRectF SingNoteItem::ConsonantHandleRect() const {
    const int c = EffectiveConsonantLen();
    if (!controller_->phoneme_mode() || c == 0) {
        return {};
    }
    return QRectF(-c * controller_->PixelsPerTick() - 4, -16, 8, 8);
}

// Whether the mark exists depends on the committed breath length, but its place on the current
// note depends on the effective one. The mark therefore stays under the pointer during a drag,
// even if the pending length reaches 0. On other notes it sits at the note's start.
QRectF SingNoteItem::BreathMarkRect() const {
    if (note_->GetSpLen() <= 0) {
        return {};
    }
    if (IsCurrentNote()) {
        return QRectF(-7 - EffectiveSpLen() * controller_->PixelsPerTick(), -16, 14, 16);
    }
    return QRectF(-7, -16, 14, 16);
}

// A 4 px strip around the breath's left edge, reaching 10 px below the row, as far as the line
// paint draws there.
QRectF SingNoteItem::BreathHandleRect() const {
    const int b = EffectiveSpLen();
    if (b == 0 || !IsCurrentNote()) {
        return {};
    }
    return QRectF(-b * controller_->PixelsPerTick() - 2, 0, 4, controller_->RowHeight() + 10);
}

// The breath is measured back from the note's start, not from the consonant, so the two areas
// overlap when both are present.
QRectF SingNoteItem::BreathRect() const {
    const int b = EffectiveSpLen();
    if (b == 0 || !IsCurrentNote()) {
        return {};
    }
    const double px = controller_->PixelsPerTick();
    return QRectF(-b * px, 0, b * px, controller_->RowHeight());
}

// The result depends on the effective lengths, the scale, phoneme mode, the current note and the
// hover text. Qt indexes items by this rectangle, so a change to it calls for
// prepareGeometryChange first.
QRectF SingNoteItem::boundingRect() const {
    QRectF rect = NoteRect();
    for (const QRectF& part : {ConsonantRect(), ConsonantLineRect(), ConsonantHandleRect(), BreathRect(),
                               BreathHandleRect(), BreathMarkRect()}) {
        if (!part.isEmpty()) {
            rect = rect.united(part);
        }
    }
    if (!hover_text_.isEmpty()) {
        // The warning is drawn above the note and may be wider than it.
        rect = rect.united(QRectF(0, -24, 120, 24));
    }
    return rect;
}

// Places the item from its effective values and lays out the child texts. It has to run after a
// change of pending start, length or key, or of scale, for the view to follow.
void SingNoteItem::UpdatePosition() {
    prepareGeometryChange();
    // Note starts count from the pattern and the scene counts absolute ticks, hence the
    // conversion. Rows run downwards from key 127: key 60 lies 67 rows down, which is y 1340 at a
    // row height of 20.
    setPos(controller_->ToAbsoluteTick(EffectiveStart()) * controller_->PixelsPerTick(),
           (127 - EffectiveKey()) * controller_->RowHeight());
    const double h = EditWordManager::kEditorHeight;
    lyric_item_->setPos(0, controller_->RowHeight() * 0.5 - h * 0.5);
    // At 0.5 px per tick a 40-tick note is 20 px wide and shows its lyric, while a 30-tick one is
    // 15 px wide and hides it. Edit mode shows it at any width.
    lyric_item_->setVisible(EditWordManager::GetInstance()->IsEditMode() || NoteRect().width() >= kLyricMinWidth);
    pinyin_item_->setPos(0, -(h + 10));
    pinyin_item_->NoteWidthChanged();
    if (tone_item_ != nullptr) {
        tone_item_->setPos(0, pinyin_item_->y() - 25);
    }
}

void SingNoteItem::RefreshTexts() {
    lyric_item_->SetText(EffectiveLyric());
    pinyin_item_->SetText(EffectivePronunciation());
    if (tone_item_ != nullptr) {
        tone_item_->SetTone(EffectiveTone());
    }
    update();
}

bool SingNoteItem::IsCurrentNote() const { return controller_->CurrentNote() == note_; }

// ==== Painting

QString SingNoteItem::CheckStateText(int state) {
    switch (state) {
        case Note::kStateOverlap: return QObject::tr("存在交叠");
        case Note::kStateKeyOutOfRange: return QObject::tr("不支持的音高");
        case Note::kStateOutsidePlayRange: return QObject::tr("置于分片范围外");
        case Note::kStateBadDuration: return QObject::tr("不支持的长度");
        default: return {};
    }
}

void SingNoteItem::PaintBreathMark(QPainter* painter) const {
    const QRectF mark = BreathMarkRect();
    if (mark.isEmpty()) {
        return;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::Colour(THEME_ACCENT));
    QPainterPath path;
    // A flat-topped tag whose lower 5 px narrow to a point at the mark's centre, which is the
    // breath's left edge on the current note.
    path.moveTo(mark.topLeft());
    path.lineTo(mark.topRight());
    path.lineTo(mark.right(), mark.bottom() - 5);
    path.lineTo(mark.center().x(), mark.bottom());
    path.lineTo(mark.left(), mark.bottom() - 5);
    path.closeSubpath();
    painter->drawPath(path);
    painter->setPen(Qt::white);
    QFont font = QApplication::font();
    font.setPointSize(10);
    painter->setFont(font);
    // The text area ends 4 px higher than the mark, so the letter is centred in the body of the
    // tag instead of being pulled towards its point.
    painter->drawText(mark.adjusted(0, 0, 0, -4), Qt::AlignCenter, QStringLiteral("V"));
    painter->restore();
}

// Uses the committed note values, not the pending ones, and leaves `reason` untouched when there
// is no pattern or work.
RenderProgress::State SingNoteItem::RenderState(QString* reason) const {
    const auto& pattern = controller_->pattern();
    const auto work = controller_->document().work();
    if (!pattern || !work) {
        return RenderProgress::State::kNone;
    }
    const int origin = pattern->real_pos();
    // Render times count from the pattern's start. Both ends are converted as absolute ticks and
    // the origin's time is then subtracted: with the pattern at 4 s, a note from 5 s to 5.5 s is
    // looked up as 1 to 1.5.
    const double zero = work->TickToSecond(origin);
    const double from = work->TickToSecond(origin + note_->start_pos()) - zero;
    const double to = work->TickToSecond(origin + note_->start_pos() + note_->width_pos()) - zero;
    return RenderProgress::GetInstance()->StateAt(*pattern, from, to, reason);
}

void SingNoteItem::PaintRenderMark(QPainter* painter, const QRectF& note_rect) const {
    // An edit in progress shows where the note goes, not what was rendered for it.
    if (editing_) {
        return;
    }
    const RenderProgress::State state = RenderState(nullptr);
    if (state == RenderProgress::State::kNone) {
        return;
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    // A failed note is tinted over its whole body as well, then gets the same solid strip at the
    // bottom as the other states.
    if (state == RenderProgress::State::kFailed) {
        QColor tint = RenderStateColor(state);
        tint.setAlphaF(0.35f);
        painter->setBrush(tint);
        painter->drawRect(note_rect);
    }
    painter->setBrush(RenderStateColor(state));
    // Capped at the row's height so that the strip never rises above the note when rows are very
    // low.
    const double height = std::min(kRenderMarkHeight, note_rect.height());
    painter->drawRect(QRectF(note_rect.left(), note_rect.bottom() - height, note_rect.width(), height));
    painter->restore();
}

// Asked for afresh on hover enter and on each hover move, so the tip follows rendering that
// advances while the pointer stays on the note. An empty tip removes an older one.
void SingNoteItem::RefreshRenderTip() {
    QString reason;
    const RenderProgress::State state = RenderState(&reason);
    setToolTip(state == RenderProgress::State::kNone ? QString() : RenderStateTip(state, reason));
}

// The body and render mark come first, so the overlays lie on top. After that there are three
// cases: a valid current note shows breath and consonant in full, another valid note shows the
// breath mark and, in phoneme mode, the consonant, and an invalid note shows only its hover
// warning.
void SingNoteItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor outline = isSelected() ? theme::Colour(THEME_TEXT_LIGHT) : theme::Colour(THEME_BORDER);
    outline.setAlphaF(isSelected() ? 1.0f : 0.8f);
    painter->setPen(QPen(outline, isSelected() ? 2 : 0.5));
    QColor body(controller_->track() ? controller_->track()->color() : QString());
    const bool valid = note_->IsValid();
    if (!valid) {
        body.setAlphaF(0.3f);
    }
    painter->setBrush(body);
    const QRectF note_rect = NoteRect();
    painter->drawRect(note_rect);
    PaintRenderMark(painter, note_rect);

    const QRectF consonant = ConsonantRect();
    if (valid && IsCurrentNote()) {
        PaintBreathMark(painter);
        const QRectF breath = BreathRect();
        painter->setPen(Qt::NoPen);
        painter->setOpacity(0.6);
        painter->setBrush(theme::Colour(THEME_BREATH_FILL));
        painter->drawRect(breath);
        // Painter opacity multiplies into whatever is drawn next, so it goes back to 1 before the
        // consonant veil, which carries its own alpha.
        painter->setOpacity(1.0);
        QColor veil(Qt::white);
        veil.setAlphaF(0.36f);
        painter->setBrush(veil);
        painter->drawRect(consonant);
        QColor line_colour(Qt::white);
        line_colour.setAlphaF(0.86f);
        QPen line(line_colour, 1);
        painter->setPen(line);
        painter->setBrush(Qt::NoBrush);
        if (!consonant.isEmpty()) {
            painter->drawLine(consonant.topLeft(), consonant.topRight());
            painter->drawLine(consonant.bottomLeft(), consonant.bottomRight());
            QPen dashed = line;
            dashed.setWidthF(1.5);
            // Qt counts dash lengths in pen widths, so at a width of 1.5 the dashes and gaps are
            // 4.5 px each. Changing the width changes the pattern too.
            dashed.setDashPattern({3, 3});
            painter->setPen(dashed);
            painter->drawLine(QPointF(consonant.left(), consonant.top() - 10),
                              QPointF(consonant.left(), consonant.bottom() + 10));
        }
        if (!breath.isEmpty()) {
            // The breath's top and bottom edges stop where the consonant begins, or at the note's
            // start if there is none. With a breath of 60 ticks and a consonant of 20 at 0.5 px
            // per tick, they run from x -30 to -10.
            const double to_x = consonant.isEmpty() ? 0 : consonant.left();
            painter->setPen(QPen(theme::Colour(THEME_ACCENT), 1));
            painter->drawLine(QPointF(breath.left(), breath.top()), QPointF(to_x, breath.top()));
            painter->drawLine(QPointF(breath.left(), breath.bottom()), QPointF(to_x, breath.bottom()));
            painter->setPen(QPen(theme::Colour(THEME_ACCENT), 1.5));
            painter->drawLine(QPointF(breath.left(), breath.top()), QPointF(breath.left(), breath.bottom() + 10));
        }
    } else if (valid) {
        if (controller_->phoneme_mode() && EffectiveConsonantLen() != 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->setOpacity(0.36);
            painter->drawRect(consonant);
            painter->setOpacity(0.86);
            painter->drawRect(ConsonantLineRect());
            painter->drawEllipse(ConsonantHandleRect());
            painter->setOpacity(1.0);
        }
        PaintBreathMark(painter);
    } else if (!hover_text_.isEmpty()) {
        QFont font = QApplication::font();
        font.setPixelSize(10);
        painter->setFont(font);
        painter->setOpacity(0.85);
        painter->setPen(Qt::white);
        painter->drawText(QPointF(note_rect.left(), note_rect.top() - 10), hover_text_);
    }
    painter->restore();
}

// Repaints the whole viewport, not just this item's area, because the hover warning is drawn
// outside the note. The controller may have no view.
void SingNoteItem::RepaintViewport() const {
    if (PianoWidget* view = controller_->view()) {
        view->viewport()->update();
    }
}

// ==== Hover

void SingNoteItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsItem::hoverEnterEvent(event);
    RefreshRenderTip();
    if (note_->IsValid()) {
        return;
    }
    // Must come before hover_text_ is set: the text enlarges boundingRect, and Qt has to be told
    // while the old rectangle still holds.
    prepareGeometryChange();
    hover_text_ = CheckStateText(note_->state());
    update();
    RepaintViewport();
}

void SingNoteItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsItem::hoverLeaveEvent(event);
    // Runs whether or not the note is valid now, since it may have been invalid when the pointer
    // entered and still hold a warning.
    prepareGeometryChange();
    hover_text_.clear();
    update();
    RepaintViewport();
}

void SingNoteItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsItem::hoverMoveEvent(event);
    RefreshRenderTip();
    const QPointF p = event->pos();
    // On the current note only the breath can be resized by hover cue, so its other edges keep the
    // normal cursor.
    if (IsCurrentNote()) {
        if (BreathMarkRect().contains(p) || BreathHandleRect().contains(p)) {
            setCursor(Qt::SizeHorCursor);
        } else {
            unsetCursor();
        }
        return;
    }
    const QRectF consonant = ConsonantRect();
    if (BreathMarkRect().contains(p)) {
        setCursor(Qt::ArrowCursor);
    } else if (std::abs(p.x()) < kEdgeGrab ||
               std::abs(p.x() - EffectiveLength() * controller_->PixelsPerTick()) < kEdgeGrab ||
               (!consonant.isEmpty() && std::abs(p.x() - consonant.left()) < kEdgeGrab)) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
}

// ==== Mouse

void SingNoteItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        // A right press on a note outside the selection selects it alone, while one inside keeps
        // the whole selection for the context menu that opens on release.
        if (!isSelected()) {
            scene()->clearSelection();
            setSelected(true);
        }
        return;
    }
    // Qt's handler updates the selection on a plain left press, so it has to run before the
    // selected items are collected below.
    QGraphicsItem::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const int tool = MenuEditObj::GetInstance()->GetTool(MenuEditObj::kNotesArea);
        if (tool == kEraserTool) {
            // The note joins the selection before Delete, and the method returns straight after,
            // as the deletion may take this item with it.
            setSelected(true);
            ZLClipBoard::GetInstance()->Delete();
            return;
        }
        if (tool == kSplitTool) {
            scene()->clearSelection();
            setSelected(true);
            if (auto work = controller_->document().work()) {
                // Split takes no position, so the playhead is first moved to the clicked tick.
                // Scene x already counts from the start of the work: x 251 at 0.5 px per tick is
                // tick 502.
                const int tick = static_cast<int>(event->scenePos().x() / controller_->PixelsPerTick());
                AudioControl::GetInstance()->Seek(work->TickToSecond(tick), false);
            }
            ZLClipBoard::GetInstance()->Split();
            return;
        }
        // Each selected item gets the same scene position as its press point, not only the one
        // under the pointer.
        for (SingNoteItem* item : controller_->SelectedItemsSorted()) {
            item->set_drag_mode(kPressed);
            item->set_press_pos(event->scenePos());
        }
        const QPointF p = event->pos();
        // Pressing the breath mark or handle makes this the current note; pressing anywhere else
        // on the item clears the current note. Several rectangles depend on that choice, hence the
        // repaint and UpdatePosition afterwards.
        if (BreathMarkRect().contains(p) || BreathHandleRect().contains(p)) {
            controller_->SetCurrentNote(note_);
        } else {
            controller_->SetCurrentNote(nullptr);
        }
        scene()->update();
        UpdatePosition();
    }
    if (NoteRect().contains(event->pos())) {
        AudioBridge::GetInstance()->PlayPianoKey(note_->key_index());
    }
}

// Settles the drag from where the button went down, not from where the pointer is now. Breath is
// tried first, then the consonant; both start at once, while edges and moves wait for some travel.
// Until a mode is chosen the item stays in kPressed and each move asks again.
void SingNoteItem::DecideDragMode(QPointF scene_pos) {
    const QPointF p = mapFromScene(press_pos_);
    const bool consonant_grab = std::abs(p.x() - ConsonantRect().left()) < kEdgeGrab ||
                                ConsonantHandleRect().contains(p);
    const bool breath_grab = BreathMarkRect().contains(p) || BreathHandleRect().contains(p);
    if (IsCurrentNote() && breath_grab) {
        drag_mode_ = kBreath;
    } else if (controller_->phoneme_mode() && EffectiveConsonantLen() != 0 && consonant_grab) {
        drag_mode_ = kConsonant;
    } else {
        const QPointF d = scene_pos - press_pos_;
        // Travel is the sum of both axes. With a start distance of 10 the limit is 5: moving 3 and
        // 2 px is still a click, 3 and 3 px begins a drag.
        if (std::abs(d.x()) + std::abs(d.y()) <= QApplication::startDragDistance() * 0.5) {
            return;
        }
        // The left edge is tested first and wins on very narrow notes: on one 5 px wide, a press
        // at x 3 is within reach of both ends and drags the start.
        if (std::abs(p.x()) < kEdgeGrab) {
            drag_mode_ = kLeftEdge;
        } else if (std::abs(p.x() - EffectiveLength() * controller_->PixelsPerTick()) < kEdgeGrab) {
            drag_mode_ = kRightEdge;
        } else {
            drag_mode_ = kMove;
        }
    }
}

void SingNoteItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
    const QPointF pointer = event->scenePos();
    // Once a mode is chosen it holds until release, so passing over another edge does not change
    // the drag. Without a selected item no drag begins.
    if (drag_mode_ == kPressed && !controller_->SelectedItemsSorted().isEmpty()) {
        DecideDragMode(pointer);
    }
    switch (drag_mode_) {
        case kLeftEdge: edge_op_.DragLeftEdge(this, pointer.x()); break;
        case kRightEdge: edge_op_.DragRightEdge(this, pointer.x()); break;
        case kConsonant: edge_op_.DragConsonant(this, pointer.x()); break;
        case kBreath: edge_op_.DragBreath(this, pointer.x()); break;
        case kMove: move_op_.Move(this, press_pos_.x(), pointer.x(), pointer.y()); break;
        default: break;
    }
    if (drag_mode_ != kIdle && scene() != nullptr) {
        scene()->update();
    }
}

void SingNoteItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    AudioControl* transport = AudioControl::GetInstance();
    if (!transport->CanOperate()) {
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        drag_mode_ = kIdle;
        controller_->ShowNoteContextMenu(this);
        return;
    }
    // The range test relies on the order of the drag modes: one declared outside kLeftEdge to
    // kMove would be treated as a plain click and not committed.
    if (drag_mode_ >= kLeftEdge && drag_mode_ <= kMove) {
        const bool moved = drag_mode_ == kMove;
        // Reset before the commit, so no member of this item is used once the controller has begun
        // changing notes.
        drag_mode_ = kIdle;
        controller_->CommitItemEdits(moved, true, nullptr, true);
        return;
    }
    // A click that never became a drag moves the playhead to the snapped tick under the pointer,
    // but only while playback is stopped.
    if (event->button() == Qt::LeftButton && !transport->IsPlaying() && controller_->scale_x() != nullptr) {
        const int tick = static_cast<int>(event->scenePos().x() / controller_->PixelsPerTick());
        transport->SeekToTick(controller_->scale_x()->SnapTick(tick, false));
    }
    drag_mode_ = kIdle;
}

void SingNoteItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsItem::mouseDoubleClickEvent(event);
    AudioControl* transport = AudioControl::GetInstance();
    if (transport->IsPlaying() || !transport->CanOperate()) {
        return;
    }
    EditWordManager* manager = EditWordManager::GetInstance();
    // Edit mode goes on before the lyric is handed over for editing. The closing UpdatePosition
    // then shows the lyric even on a note too narrow to display it otherwise.
    manager->SetEditMode(true);
    manager->SetEditItem(lyric_item_);
    UpdatePosition();
}

QVariant SingNoteItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Qt sends this before the selection changes, so the new state must come from `value`;
    // isSelected() would still give the old one. The state is copied to the note, and selected
    // notes are raised above the rest, the current one highest.
    if (change == QGraphicsItem::ItemSelectedChange) {
        const bool selected = value.toBool();
        note_->set_is_selected(selected);
        if (!selected) {
            setZValue(0);
        } else if (IsCurrentNote()) {
            setZValue(3);
        } else {
            setZValue(controller_->phoneme_mode() ? 2 : 1);
        }
    }
    return QGraphicsItem::itemChange(change, value);
}

}  // namespace zerlin
