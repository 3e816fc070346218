/*
 * Shows a head widget per track beside the arrangement and lets the user reorder tracks by
 * dragging heads. Row 0 holds the song-lane control area, tracks follow from row 1 and a spacer
 * ends the list, so track index i sits in row i + 1. SyncTracks builds this layout, and signals
 * from the state then add, remove or move single rows. A head drag records its target in
 * drop_index_ and drop_above_ while it moves; the drop turns them into a TrackIndexCommand that
 * the document executes. Scrolling follows the track view's vertical bar.
 */
#include "view/track/track_singer_list.h"

#include <QAbstractSlider>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include "document/document.h"
#include "edit/command/track_index_command.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/base_scrollbar.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/track/control/control_area.h"
#include "view/track/internal/singer_head_item_form.h"
#include "view/track/singer_head_item.h"
#include "view/track/singer_head_label.h"
#include "view/track/track_singer_widget.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/zl_menu.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Right clicks in the top strip of the list, down to and including y 30, open no menu.
constexpr int kMenuFreeTop = 30;

QString TrackIndexMime() { return QString::fromLatin1(SingerHeadItem::kTrackIndexMime); }

/// Where a track dragged from `source` lands when dropped on `target`'s upper or lower half.
int FinalIndex(int source, int target, bool above) {
    // Taking the dragged track out shifts the later ones back by one, hence the -1 when it moves
    // down. From 1 onto 3 the upper half gives 2 and the lower 3; from 3 onto 1 they give 1 and 2.
    // A drop beside the original place gives the source back: 1 onto the upper half of 2 is 1.
    if (source < target) {
        return above ? target - 1 : target;
    }
    if (source > target) {
        return above ? target : target + 1;
    }
    return target;
}

}  // namespace

TrackSingerList::TrackSingerList(TrackState* state, QWidget* parent)
    : QListWidget(parent), state_(state), track_height_scale_(state->GetTrackHeightScale()) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::WheelFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling in pixels makes a value copied from the track view's bar mean the same distance
    // here; the list's own bars are hidden but still do the scrolling.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(SingerHeadItemForm::SharedStyleSheet());

    connect(state_, &TrackState::SnSyncTracksToSingerList, this, &TrackSingerList::SyncTracks);
    if (track_height_scale_ != nullptr) {
        connect(track_height_scale_, &TrackScaleYAxis::TrackHeightChanged, this, &TrackSingerList::UpdateHeight);
    }
    connect(state_, &TrackState::SnChangeTrackSingerIndex, this, &TrackSingerList::ChangedItemIndex);
    connect(state_, &TrackState::AddSingerToList, this, &TrackSingerList::AddItem);
    connect(state_, &TrackState::RemoveSingerToList, this, &TrackSingerList::RemoveItem);
    // Checked only here, so the track view must be registered in the state before this list is
    // built for the two to scroll together.
    if (state_->GetView() != nullptr && state_->GetView()->GetVerticalBar() != nullptr) {
        connect(state_->GetView()->GetVerticalBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
    }
}

// Truncated like the scene's row height, which keeps the heads level with their rows.
int TrackSingerList::TrackHeight() const {
    return static_cast<int>(track_height_scale_ ? track_height_scale_->pixels_per_unit() : TrackScaleYAxis::kUnit);
}

// Rows are made as children of the viewport, where the view puts them anyway: handing the view
// a parentless row made it restyle the whole row on the move.
void TrackSingerList::InsertRow(int row, QWidget* widget) {
    auto* item = new QListWidgetItem;
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(widget->sizeHint());
    insertItem(row, item);
    setItemWidget(item, widget);
}

QList<SingerHeadItem*> TrackSingerList::HeadItems() const {
    QList<SingerHeadItem*> rows;
    for (int i = 0; i < count(); ++i) {
        if (auto* head = qobject_cast<SingerHeadItem*>(itemWidget(item(i)))) {
            rows.append(head);
        }
    }
    return rows;
}

// With three tracks this leaves five rows: the control area, three heads and the spacer.
void TrackSingerList::SyncTracks() {
    clear();
    control_area_ = new ControlArea(state_, viewport());
    InsertRow(0, control_area_);
    // Needs row 0 and control_area_ in place, since it sets the size hint of item 0.
    UpdateHeight();
    const int height = TrackHeight();
    if (const auto work = state_->document().work()) {
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            if (SingerHeadItem* head = SingerHeadItem::Create(work->GetTrack(i), state_, viewport())) {
                head->setFixedHeight(height);
                InsertRow(count(), head);
            }
        }
    }
    auto* spacer = new QWidget(viewport());
    // One row high, to match the empty row that the scene's height includes.
    spacer->setFixedHeight(height);
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    InsertRow(count(), spacer);
}

void TrackSingerList::UpdateHeight() {
    if (count() == 0 || control_area_ == nullptr || track_height_scale_ == nullptr) {
        return;
    }
    item(0)->setSizeHint(
        QSize(control_area_->width(), static_cast<int>(track_height_scale_->control_area_height())));
}

void TrackSingerList::AddItem(int index, std::shared_ptr<Track> track) {
    if (SingerHeadItem* head = SingerHeadItem::Create(std::move(track), state_, viewport())) {
        InsertRow(index + 1, head);
    }
}

void TrackSingerList::RemoveItem(int index, std::shared_ptr<Track> /*track*/) {
    // The view schedules the row widget for deletion when its item goes.
    delete takeItem(index + 1);
}

// Taking an item out of the list loses its row widget, so the track is read first and a new head
// is built once the item is back. `after` counts positions with the track already removed: moving
// track 0 to 2 takes row 1 and inserts at row 3, right above the spacer of a three-track list.
void TrackSingerList::ChangedItemIndex(int before, int after) {
    auto* old_row = qobject_cast<SingerHeadItem*>(itemWidget(item(before + 1)));
    if (old_row == nullptr) {
        return;
    }
    const std::shared_ptr<Track> track = old_row->GetTrack();
    QListWidgetItem* moved = takeItem(before + 1);  // the view deletes the old row widget later
    insertItem(after + 1, moved);
    if (SingerHeadItem* head = SingerHeadItem::Create(track, state_, viewport())) {
        setItemWidget(moved, head);
    }
}

// -1 means no target and also wipes the hints from the heads; another value leaves the hints to
// dragMoveEvent.
void TrackSingerList::SetDropIndex(int index) {
    drop_index_ = index;
    if (index == -1) {
        for (SingerHeadItem* head : findChildren<SingerHeadItem*>()) {
            head->SetDropHint(SingerHeadLabel::kNoHint);
        }
    }
}

void TrackSingerList::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    if (!state_->SelectedTracks().isEmpty()) {
        state_->ClearSelectedTracks();
        emit state_->SnSelectedTrackIndexChanged();
    }
}

void TrackSingerList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && event->position().y() > kMenuFreeTop) {
        ShowNewTrackMenu();
    }
}

void TrackSingerList::ShowNewTrackMenu() {
    auto* menu = new ZLMenu(nullptr, 0);
    TrackSingerWidget::AddNewTrackActions(menu, state_);
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    QAction* paste = menu->addAction(tr("粘贴"), clipboard, &ZLClipBoard::Paste);
    paste->setEnabled(clipboard->content_type() == 1);
    menu->move(QCursor::pos());
    menu->show();
}

// The base class is not called, so the list does not scroll by itself. The event lives only as
// long as this call, so receivers of the signal must handle it directly, not through a queued
// connection.
void TrackSingerList::wheelEvent(QWheelEvent* event) {
    if (track_height_scale_ != nullptr) {
        emit track_height_scale_->OtherWidgetScrollChanged(event);
    }
}

void TrackSingerList::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    ZLClipBoard::GetInstance()->set_focus_type(1);
}

void TrackSingerList::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    ZLClipBoard::GetInstance()->set_focus_type(0);
}

void TrackSingerList::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(TrackIndexMime())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    SetDropIndex(-1);
}

void TrackSingerList::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(TrackIndexMime())) {
        return;
    }
    const QPointF pos = event->position();
    const auto work = state_->document().work();
    SingerHeadItem* target = nullptr;
    // Heads are children of the viewport, so their positions share the pointer's coordinates. The
    // first head found that contains the pointer wins, which settles a point on the edge shared by
    // two rows; the others lose their hint.
    for (SingerHeadItem* head : findChildren<SingerHeadItem*>()) {
        const QRectF box(head->pos(), head->size());
        if (target == nullptr && box.contains(pos)) {
            target = head;
            SetDropIndex(work ? work->GetTrackIndex(head->GetTrack()) : -1);
            // A head from y 100 to 180 has its centre at 140: y 139 inserts above, 140 below.
            drop_above_ = pos.y() < box.center().y();
            head->SetDropHint(drop_above_ ? SingerHeadLabel::kInsertAbove : SingerHeadLabel::kInsertBelow);
        } else {
            head->SetDropHint(SingerHeadLabel::kNoHint);
        }
    }
    if (target == nullptr) {
        SetDropIndex(-1);
    }
}

void TrackSingerList::dragLeaveEvent(QDragLeaveEvent* event) {
    QListWidget::dragLeaveEvent(event);
    SetDropIndex(-1);
}

QObject* TrackSingerList::DropSource(const QDropEvent* event) const { return event->source(); }

// A drag begun in another application has a null source and fails at the cast; a head of another
// list passes the cast but is not among this list's children.
bool TrackSingerList::IsOwnRow(const QObject* source) const {
    const auto* row = qobject_cast<const SingerHeadItem*>(source);
    return row != nullptr && findChildren<SingerHeadItem*>().contains(const_cast<SingerHeadItem*>(row));
}

void TrackSingerList::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(TrackIndexMime())) {
        return;
    }
    const int target = drop_index_;
    if (target == -1) {
        return;
    }
    bool parsed = false;
    const int source = event->mimeData()->data(TrackIndexMime()).toInt(&parsed, 10);
    const auto work = state_->document().work();
    // A drag from another window or process can carry any number: only this list's own rows
    // name a track that exists.
    if (!parsed || !work || !IsOwnRow(DropSource(event)) || source < 0 || source >= work->GetTrackCount()) {
        event->ignore();
        SetDropIndex(-1);
        return;
    }
    event->acceptProposedAction();
    const int final_index = FinalIndex(source, target, drop_above_);
    // Nothing would move, so no command is made and the drop is reported as not accepted.
    if (final_index == source) {
        SetDropIndex(-1);
        event->setAccepted(false);
        return;
    }
    auto* command = new TrackIndexCommand(state_->document());
    command->SetOldIndex(source);
    command->SetNewIndex(final_index);
    state_->document().Execute(command);
    // final_index is a position in the new order, so the selection is set only after the command
    // has been executed.
    state_->ClearSelectedTracks();
    state_->AddSelectedTrack(final_index);
    emit state_->SnSelectedTrackIndexChanged();
    SetDropIndex(-1);
}

}  // namespace zerlin
