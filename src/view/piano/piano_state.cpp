#include "view/piano/piano_state.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include "common/log_line.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {

namespace {

// Scene units of the stand-in item: one tick wide per tick, one row per key, highest key on top.
constexpr qreal kRowHeight = 16.0;
constexpr int kKeyCount = 128;

}  // namespace

PianoState::PianoState(QObject* parent) : QObject(parent) {}

void PianoState::SwitchPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern) {
    const bool changed = track != track_ || pattern != pattern_;
    track_ = track;
    pattern_ = pattern;
    if (!changed) {
        return;
    }
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "piano state switch pattern track: " << static_cast<const void*>(track.get())
                                   << " pattern: " << static_cast<const void*>(pattern.get());
    note_items_.clear();
    if (scene_ != nullptr) {
        scene_->clearSelection();
        scene_->clear();
    }
    if (pattern_) {
        for (int i = 0; i < pattern_->GetNoteCount(); ++i) {
            AddNoteItem(pattern_->GetNote(i), false);
        }
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void PianoState::AddNoteItem(const std::shared_ptr<Note>& note, bool select) {
    if (!note || scene_ == nullptr || note_items_.contains(note.get())) {
        return;
    }
    auto* item = new QGraphicsRectItem;
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    scene_->addItem(item);
    note_items_.insert(note.get(), item);
    PlaceItem(item, *note);
    if (select) {
        item->setSelected(true);
        note->set_is_selected(true);
    }
}

void PianoState::RemoveNoteItem(const std::shared_ptr<Note>& note) {
    QGraphicsItem* item = note_items_.take(note.get());
    if (item == nullptr) {
        return;
    }
    if (scene_ != nullptr) {
        scene_->removeItem(item);
    }
    delete item;
}

void PianoState::UpdateNoteItem(const std::shared_ptr<Note>& note) {
    if (QGraphicsItem* item = note_items_.value(note.get())) {
        PlaceItem(item, *note);
    }
}

QGraphicsItem* PianoState::GetNoteItem(const std::shared_ptr<Note>& note) const {
    return note_items_.value(note.get());
}

void PianoState::PlaceItem(QGraphicsItem* item, const Note& note) const {
    const int origin = pattern_ ? pattern_->real_pos() : 0;
    static_cast<QGraphicsRectItem*>(item)->setRect(origin + note.start_pos(), (kKeyCount - 1 - note.key_index()) * kRowHeight,
                                                   note.width_pos(), kRowHeight);
}

}  // namespace zerlin
