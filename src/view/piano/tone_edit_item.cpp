/*
 * Draws a row of five tone buttons on a note item and turns a press into that note's pending tone.
 * The edit mode held by EditWordManager gates both the bounding rectangle and the painting, so
 * outside it the item takes no space. PickTone hit-tests the same rectangles that paint draws,
 * then writes the choice to the parent SingNoteItem and to the tone shown here. Nothing here
 * commits the edit; the tone stays pending in the note item.
 */
#include "view/piano/tone_edit_item.h"

#include <QFont>
#include <QPainter>

#include "view/piano/edit_word_manager.h"
#include "view/piano/sing_note_item.h"
#include "view/theme/palette.h"

namespace zerlin {

ToneEditItem::ToneEditItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    for (int i = 0; i < 5; ++i) {
        // A pitch of 35 leaves gaps of 5; the last button ends at 35 * 4 + 30 = 170, the width
        // boundingRect reports, so change them together.
        buttons_.append(QRectF(35 * i, 0, 30, 19));
    }
}

void ToneEditItem::SetTone(int tone) {
    tone_ = tone;
    update();
}

void ToneEditItem::SetExpanded(bool expanded) {
    // No geometry change is needed: boundingRect spans all five buttons even when collapsed.
    expanded_ = expanded;
    update();
}

void ToneEditItem::EditModeChanged() {
    prepareGeometryChange();
    update();
}

void ToneEditItem::PickTone(QPointF scene_pos) {
    QGraphicsItem* parent = parentItem();
    if (parent == nullptr || parent->type() != SingNoteItem::Type) {
        return;
    }
    // Subtracting positions by hand relies on the note item lying directly in the scene, unscaled,
    // and on this item's x being 0.
    const QPointF p(scene_pos.x() - parent->x(), scene_pos.y() - parent->y() - y());
    for (int i = 0; i < buttons_.size(); ++i) {
        // At x = 75 the third button (70 to 100) matches, giving tone 3; a press in a gap changes
        // nothing.
        if (buttons_[i].contains(p)) {
            auto* note_item = static_cast<SingNoteItem*>(parent);
            // Must come first: BeginEdit copies the note's values into the pending ones and would
            // overwrite a tone set before it.
            note_item->BeginEdit();
            note_item->SetPendingTone(i + 1);
            SetTone(i + 1);
            return;
        }
    }
}

QRectF ToneEditItem::boundingRect() const {
    return EditWordManager::GetInstance()->IsEditMode() ? QRectF(0, 0, 170, 19) : QRectF();
}

void ToneEditItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    if (!EditWordManager::GetInstance()->IsEditMode()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    if (expanded_) {
        for (int i = 0; i < buttons_.size(); ++i) {
            PaintButton(painter, i, buttons_[i], i + 1 == tone_);
        }
    } else if (tone_ >= 1 && tone_ <= 5) {
        // Collapsed, the current tone's glyph takes the first slot; a tone outside 1 to 5 draws
        // nothing.
        PaintButton(painter, tone_ - 1, buttons_[0], false);
    }
    painter->restore();
}

void ToneEditItem::PaintButton(QPainter* painter, int index, const QRectF& r, bool highlighted) const {
    painter->setOpacity(0.7);
    if (highlighted) {
        painter->setPen(Qt::white);
        painter->setBrush(theme::Colour(THEME_TEXT, 200));
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme::Colour(THEME_HANDLE));
    }
    painter->drawRoundedRect(r, 5, 5);
    painter->setOpacity(1.0);
    const QColor ink = highlighted ? QColor(Qt::white) : theme::Colour(THEME_TEXT_INK);
    painter->setPen(QPen(ink, 2));
    painter->setBrush(ink);
    const double cx = r.x() + r.width() / 2;
    const double cy = r.center().y();
    switch (index) {
        case 0: painter->drawLine(QPointF(cx - 6, cy), QPointF(cx + 6, cy)); break;
        // y grows downwards, so going from cy + 3 to cy - 3 draws a rising stroke.
        case 1: painter->drawLine(QPointF(cx - 6, cy + 3), QPointF(cx + 6, cy - 3)); break;
        case 2:
            painter->drawLine(QPointF(cx - 6, cy - 3), QPointF(cx, cy + 3));
            painter->drawLine(QPointF(cx, cy + 3), QPointF(cx + 6, cy - 3));
            break;
        case 3: painter->drawLine(QPointF(cx - 6, cy - 3), QPointF(cx + 6, cy + 3)); break;
        default: {
            QFont font;
            font.setPixelSize(10);
            painter->setFont(font);
            painter->drawText(r, Qt::AlignCenter, QStringLiteral("轻声"));
            break;
        }
    }
}

}  // namespace zerlin
