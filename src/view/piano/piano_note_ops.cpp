// The note operations of the piano roll controller: clipboard actions, breath, quantize, moves,
// navigation, the lyric dialog, the shortcuts and the note context menu.
#include <QCursor>
#include <QGraphicsScene>
#include <QKeySequence>
#include <QShortcut>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/audio_control.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/note_drag_op.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/sing_note_item.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kToastSuccess = 0;
constexpr int kToastInfo = 1;
constexpr int kToastError = 3;
// Breath limits, in seconds: the previous note keeps at least the minimum from its start.
constexpr double kMinBreathSeconds = 0.15;
constexpr double kMaxBreathSeconds = 0.3;
// Quantize deletes what it leaves shorter than this.
constexpr double kMinNoteSeconds = 0.06;


void Toast(int type, const QString& text) { ZLToast::GetInstance()->ShowToast(type, text); }

// Rendering reads the model while the transport forbids edits; keyboard edits wait for it.
bool EditsAllowed() { return AudioControl::GetInstance()->CanOperate(); }

}  // namespace

// ==== Clipboard

void PianoState::HandleClipboardOperation(int focus, int operate) {
    // Operations aimed at another focus are ignored.
    if (focus != ZLClipBoard::kFocusNotes) {
        return;
    }
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    switch (operate) {
        case ZLClipBoard::kCut:
            // The copy has to come first, because the deletion takes away the notes it reads from
            // the selection.
            CopySelectedNotes();
            DeleteSelectedNotes();
            break;
        case ZLClipBoard::kCopy:
            CopySelectedNotes();
            break;
        case ZLClipBoard::kPaste:
            PasteNotes(false);
            break;
        case ZLClipBoard::kClone:
            // A clone goes through the clipboard but leaves what the user copied there.
            board->SaveContent();
            CopySelectedNotes();
            PasteNotes(true);
            board->RestoreContent();
            break;
        case ZLClipBoard::kDelete:
            DeleteSelectedNotes();
            break;
        case ZLClipBoard::kSplit:
            // A false result means that nothing was split, and the user is told that no note
            // crosses the time line.
            if (!board->SplitNotes(this)) {
                Toast(kToastInfo, tr("操作失败，无经过时间轴音符"));
            }
            break;
        case ZLClipBoard::kSelectAll:
            for (SingNoteItem* item : ItemsSorted()) {
                item->setSelected(true);
            }
            break;
        case ZLClipBoard::kDeSelect:
            if (scene_ != nullptr) {
                scene_->clearSelection();
            }
            break;
        default:
            break;
    }
}

void PianoState::CopySelectedNotes() {
    QList<std::shared_ptr<Note>> notes;
    for (const SingNoteItem* item : SelectedItemsSorted()) {
        notes.append(item->GetNote());
    }
    ZLClipBoard::GetInstance()->CopyNotes(notes, this);
}

void PianoState::DeleteSelectedNotes() {
    // One parent command gathers a child for each selected note, so the whole deletion is undone
    // as one step.
    auto* parent = new QUndoCommand(tr("删除音符"));
    for (const SingNoteItem* item : SelectedItemsSorted()) {
        auto* command = new NoteChangedCommand(document_, opened(), item->GetNote(), parent);
        command->SetDelete(true);
    }
    document_.Execute(parent);
}

void PianoState::PasteNotes(bool clone) {
    if (!ZLClipBoard::GetInstance()->PasteNotes(this, clone)) {
        Toast(kToastInfo, tr("粘贴失败，不能在此处进行操作"));
    }
}

// ==== Breath

void PianoState::ToggleBreath(SingNoteItem* item) {
    const auto work = document_.work();
    if (item == nullptr || !HasPattern() || !work) {
        return;
    }
    const auto note = item->GetNote();
    // A length above zero means the note already has a breath, so this call removes it by setting
    // -1; zero and negative lengths both count as no breath.
    if (note->GetSpLen() > 0) {
        item->BeginEdit();
        item->SetPendingSpLen(-1);
        CommitItemEdits(false, true, nullptr, true);
        return;
    }
    // Note positions are relative to the pattern, while the conversions between ticks and seconds
    // take absolute ticks, so the pattern's position is added first.
    const int real_pos = pattern_->real_pos();
    const double start = work->TickToSecond(real_pos + note->start_pos());
    std::shared_ptr<Note> previous;
    // Finds the latest-starting other note that begins no later than this one. Among notes with
    // equal starts, the first one met is kept.
    for (int i = 0; i < pattern_->GetNoteCount(); ++i) {
        const auto& other = pattern_->GetNote(i);
        if (other != note && other->start_pos() <= note->start_pos() &&
            (!previous || other->start_pos() > previous->start_pos())) {
            previous = other;
        }
    }
    // The room is measured from the previous note's start, not its end, so a breath may reach into
    // that note's tail. With this note at 2.0 s and the previous one at 1.5 s, the gap is 0.35 s
    // and the breath gets 0.3 s. With the previous one at 1.75 s, the gap is 0.1 s and the breath
    // is refused. The first note measures from the pattern start instead.
    const double gap = previous ? start - (work->TickToSecond(real_pos + previous->start_pos()) + kMinBreathSeconds)
                                : start - work->TickToSecond(real_pos);
    const double length = std::min(kMaxBreathSeconds, gap);
    if (length < kMinBreathSeconds) {
        Toast(kToastInfo, tr("无法在此处插入呼吸"));
        return;
    }
    item->BeginEdit();
    // The breath ends at the note's start, and its ticks are the difference of two absolute
    // positions, because the same number of seconds can span different tick counts where the tempo
    // changes.
    item->SetPendingSpLen(work->SecondToTick(start) - work->SecondToTick(start - length));
    CommitItemEdits(false, true, nullptr, true);
}

// ==== Quantize

void PianoState::QuanTizeSelectedNotes() {
    const auto work = document_.work();
    if (!HasPattern() || !work) {
        return;
    }
    AudioControl* transport = AudioControl::GetInstance();
    // The playhead is snapped before the selection is checked, so it moves even when no note is
    // selected.
    if (scale_x_ != nullptr) {
        transport->SeekToTick(scale_x_->SnapTick(transport->GetPosTick(), false));
    }
    const QList<SingNoteItem*> selected = SelectedItemsSorted();
    if (selected.isEmpty()) {
        Toast(kToastInfo, tr("不存在选中音符"));
        return;
    }
    const int real_pos = pattern_->real_pos();
    auto* parent = new QUndoCommand(tr("量化音符"));
    // Every note carries its curves along, in order; one segment holds them all.
    std::vector<CurveMove> curve_moves;
    curve_moves.reserve(selected.size());
    for (SingNoteItem* item : selected) {
        const int start = real_pos + item->GetNote()->start_pos();
        // Grid lines are counted from the start of the note's own bar, with the step that applies
        // at its beat.
        const int bar_start = work->GetBarStartTick(work->GetBarIndexByTick(start));
        const int step = work->GetSnapTicks(work->GetBeatByTick(start));
        // The second modulo keeps the remainder at zero or above even if the difference is
        // negative. With a bar at 1920 and a step of 120, a start at 1990 leaves 70, so the lines
        // are 1920 and 2040 and the note goes to 2040; a start at 1980 lies halfway and goes to
        // 1920.
        const int remainder = ((start - bar_start) % step + step) % step;
        if (remainder == 0) {
            continue;
        }
        const int lower = start - remainder;
        // A note halfway between two lines goes to the earlier one.
        const int target = std::abs(start - lower) <= std::abs(start - (lower + step)) ? lower : lower + step;
        // What CommitItemEdits does for one moved note, without walking every item per note.
        const auto& note = item->GetNote();
        const int old_start = note->start_pos();
        const int old_end = old_start + note->width_pos();
        item->BeginEdit();
        // The nearest line can lie before the pattern, so the relative start is held at 0. For a
        // pattern at 100 and a target line at 0, the result is 0 instead of -100.
        item->SetPendingStart(std::max(target - real_pos, 0));
        const int new_start = item->EffectiveStart();
        const int new_end = item->EffectiveEnd();
        item->CommitEdit(false, parent);
        // Curves are moved along only when both ends of the note changed; a start held at 0 may
        // turn out not to have moved at all.
        if (old_start != new_start && old_end != new_end) {
            curve_moves.push_back({old_start, old_end, new_start, new_end, 0});
        }
    }
    CommitCurveMoves(curve_moves, parent);
    // The model must hold the new starts before overlaps can be seen.
    parent->redo();

    bool shortened = false;
    // The list is fetched again because the new starts can change the order, and the loop below
    // compares neighbours.
    const QList<SingNoteItem*> items = ItemsSorted();
    for (int i = 1; i < items.size(); ++i) {
        const auto& note = items[i]->GetNote();
        const auto& before = items[i - 1]->GetNote();
        // The earlier note is cut to end where the later one begins: a note at 0 with length 480,
        // followed by one at 360, is set to 360. Equal starts ask for a length of 0.
        if (!note->IsValid() && note->start_pos() < before->start_pos() + before->width_pos()) {
            items[i - 1]->BeginEdit();
            items[i - 1]->SetPendingLength(note->start_pos() - before->start_pos());
            shortened = true;
        }
    }
    if (shortened) {
        CommitItemEdits(false, false, parent, false);
        // This runs the children of the first pass again and then the shortening, so the length
        // check below sees the final lengths. Any child added to this parent has to bear being
        // redone more than once.
        parent->redo();
    }

    // Looks at the whole pattern, not just the selection, because a shortened note can be an
    // unselected neighbour. The length is taken between two absolute positions, so it follows the
    // tempo at that place.
    for (const SingNoteItem* item : ItemsSorted()) {
        const auto& note = item->GetNote();
        const int start = real_pos + note->start_pos();
        if (work->TickToSecond(start + note->width_pos()) - work->TickToSecond(start) < kMinNoteSeconds) {
            auto* command = new NoteChangedCommand(document_, opened(), note, parent);
            command->SetDelete(true);
        }
    }
    if (parent->childCount() > 0) {
        document_.Execute(parent);
        Toast(kToastSuccess, tr("已对齐选中音符到节拍线"));
    } else {
        // A command without children is never handed to the document, so it is still owned here
        // and has to be deleted.
        delete parent;
        Toast(kToastSuccess, tr("音符起始位置全部位于节拍线"));
    }
}

// ==== Moves and navigation

void PianoState::MoveSelectedNotes(int tick_delta, int key_delta, bool snap_each) {
    // Notes stay put while a lyric is being edited.
    if (EditWordManager::GetInstance()->IsEditMode()) {
        return;
    }
    // The move is made on the items first, and CommitItemEdits then commits it.
    keyboard_move_op_->MoveSelected(tick_delta, key_delta, snap_each, nullptr);
    CommitItemEdits(true, true, nullptr, true);
}

void PianoState::SelectNextNote() { StepSelection(1); }

void PianoState::SelectPreviousNote() { StepSelection(-1); }

// The meaning of a step depends on the selection: with one note, the selection passes to its
// neighbour; with two or more, the notes themselves move by one grid step; with none, nothing
// happens.
void PianoState::StepSelection(int direction) {
    if (!HasPattern() || scene_ == nullptr) {
        return;
    }
    const QList<SingNoteItem*> selected = SelectedItemsSorted();
    if (selected.size() == 1) {
        const QList<SingNoteItem*> items = ItemsSorted();
        const int next = static_cast<int>(items.indexOf(selected.first())) + direction;
        // At the first or last note the selection stays where it is; it doesn't wrap round.
        if (next >= 0 && next < items.size()) {
            selected.first()->setSelected(false);
            items[next]->setSelected(true);
        }
        return;
    }
    if (selected.size() < 2) {
        return;
    }
    const SingNoteItem* reported = nullptr;
    // The scene can also report selected items that are not notes, so the first one that casts to
    // a note item is used. The grid step at its start then serves the whole selection.
    for (QGraphicsItem* item : scene_->selectedItems()) {
        if ((reported = dynamic_cast<SingNoteItem*>(item)) != nullptr) {
            break;
        }
    }
    const int step = PianoScene::GridTicksAt(document_, scale_x_, ToAbsoluteTick(reported->GetNote()->start_pos()));
    // Moving back snaps each note, so that all of them stop together at the pattern start.
    MoveSelectedNotes(direction * step, 0, direction < 0);
}

// ==== Lyric dialog

void PianoState::OpenLyricDialog(const QString& title, int first_index) {
    if (!HasPattern() || view_ == nullptr) {
        return;
    }
    auto* dialog = new OpEditDialog(view_);
    dialog->setObjectName(QStringLiteral("lyric_dialog"));
    // The dialog is opened without waiting for it, so it has to delete itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetTitle(title);
    dialog->SetHint(tr("注：“-”表示延音"));
    dialog->SetContent(pattern_->JoinLyrics(first_index, true));
    // The pattern may be switched while the dialog is open; the text belongs to the one it showed.
    const std::weak_ptr<SingPattern> shown = pattern_;
    connect(dialog, &OpEditDialog::ConfirmContent, this, [this, first_index, shown](const QString& text) {
        if (text.isEmpty()) {
            Toast(kToastError, tr("输入为空"));
            return;
        }
        const QStringList tokens = EditWordManager::Tokenize(text);
        // HasPattern matters for the comparison: an expired pattern locks to null, which would
        // equal a null open pattern.
        if (!tokens.isEmpty() && HasPattern() && shown.lock() == pattern_) {
            EditWordManager::GetInstance()->ApplyLyrics(this, first_index, tokens);
        }
    });
    dialog->open();
}

// ==== Context menu and shortcuts

void PianoState::ShowNoteContextMenu(SingNoteItem* item) {
    if (item == nullptr || view_ == nullptr || !HasPattern()) {
        return;
    }
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    auto* menu = new ZLMenu(view_, 0);
    menu->setObjectName(QStringLiteral("note_context_menu"));
    // The clipboard entries call the board, whose ExcuteOperate signal comes back to
    // HandleClipboardOperation, so the menu shares that path with other callers of the board.
    menu->addAction(tr("剪切"), board, &ZLClipBoard::Cut);
    menu->addAction(tr("复制"), board, &ZLClipBoard::Copy);
    QAction* paste = menu->addAction(tr("粘贴"), board, &ZLClipBoard::Paste);
    // Decided once, while the menu is built: paste is offered when the board holds notes.
    paste->setEnabled(board->content_type() == ZLClipBoard::kFocusNotes);
    menu->addAction(tr("克隆"), board, &ZLClipBoard::Clone);
    menu->addAction(tr("删除"), board, &ZLClipBoard::Delete);
    menu->addAction(tr("分割"), board, &ZLClipBoard::Split);
    menu->addAction(tr("量化"), this, &PianoState::QuanTizeSelectedNotes);
    if (SelectedItemsSorted().size() == 1) {
        menu->addSeparator();
        // The same test as in ToggleBreath, so the label names the branch that will run.
        const bool has_breath = item->GetNote()->GetSpLen() > 0;
        menu->addAction(has_breath ? tr("删除呼吸") : tr("添加呼吸"), this, [this, item] { ToggleBreath(item); });
    }
    menu->addSeparator();
    menu->addAction(tr("编辑全部歌词"), this, [this] { OpenLyricDialog(tr("编辑全部歌词"), 0); });
    // The position in sorted order, taken while the menu is built, tells the lyric dialog which
    // note to start from.
    const int index = static_cast<int>(ItemsSorted().indexOf(item));
    menu->addAction(tr("由此编辑歌词"), this, [this, index] { OpenLyricDialog(tr("由此编辑歌词"), index); });
    menu->addSeparator();
    menu->addAction(tr("升八度"), this, [this] { MoveSelectedNotes(0, 12, true); });
    menu->addAction(tr("降八度"), this, [this] { MoveSelectedNotes(0, -12, true); });
    // popup returns at once and the entries run later, so their lambdas capture the item and index
    // by value.
    menu->popup(QCursor::pos());
}

void PianoState::InitShortcuts() {
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    // In pitch mode the check reports no selection even if notes are still selected in the scene.
    board->SetNoteSelectionCheck([this] { return scene_ != nullptr && !scene_->selectedItems().isEmpty() && !pitch_mode_; });
    connect(board, &ZLClipBoard::ExcuteOperate, this,
            [this](ZLClipBoard::FocusType focus, ZLClipBoard::OperateType operate) {
                HandleClipboardOperation(focus, operate);
            });
    connect(scene_, &QGraphicsScene::selectionChanged, this, &PianoState::OnNoteSelectionChanged);
    if (view_ == nullptr) {
        return;
    }
    auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, view_);
        // With this context a shortcut fires only while the view itself has the keyboard focus, so
        // the same keys typed in another widget are left alone.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    EditWordManager* words = EditWordManager::GetInstance();
    QShortcut* enter = add(QKeySequence(QKeySequence::InsertParagraphSeparator), [this] { EditFirstSelectedLyric(); });
    // Enter rests while a lyric is being edited. The signal below reports later changes, so the
    // present state is read here.
    enter->setEnabled(!words->IsEditMode());
    connect(words, &EditWordManager::EditModeChanged, enter,
            [enter] { enter->setEnabled(!EditWordManager::GetInstance()->IsEditMode()); });

    AudioControl* transport = AudioControl::GetInstance();
    QShortcut* quantize = add(QKeySequence(Qt::Key_K), [this] {
        if (EditsAllowed()) {
            QuanTizeSelectedNotes();
        }
    });
    quantize->setEnabled(transport->IsMidiRecordOff());
    connect(transport, &AudioControl::MidiRecordStatus, quantize,
            [quantize] { quantize->setEnabled(AudioControl::GetInstance()->IsMidiRecordOff()); });
    add(QKeySequence(Qt::Key_V), [this] {
        const QList<SingNoteItem*> selected = SelectedItemsSorted();
        // A breath belongs to one note, so the key does nothing with none or several selected.
        if (EditsAllowed() && selected.size() == 1) {
            ToggleBreath(selected.first());
        }
    });

    // Builds the action for one key distance: the returned lambda holds its own copy of key_delta,
    // in semitones, so 12 moves the notes by an octave.
    auto move = [this](int key_delta) {
        return [this, key_delta] {
            if (EditsAllowed()) {
                MoveSelectedNotes(0, key_delta, true);
            }
        };
    };
    // These six are kept because OnNoteSelectionChanged switches them with the selection; Enter, K
    // and V are not among them.
    arrow_shortcuts_ = {
        add(QKeySequence(Qt::Key_Up), move(1)),
        add(QKeySequence(tr("Shift+Up", "Note Move Up")), move(12)),
        add(QKeySequence(Qt::Key_Down), move(-1)),
        add(QKeySequence(tr("Shift+Down", "Note Move Down")), move(-12)),
        add(QKeySequence(Qt::Key_Left),
            [this] {
                if (EditsAllowed()) {
                    SelectPreviousNote();
                }
            }),
        add(QKeySequence(Qt::Key_Right),
            [this] {
                if (EditsAllowed()) {
                    SelectNextNote();
                }
            }),
    };
    // Brings the new shortcuts in line with the present selection, since no change signal has come
    // for them yet.
    OnNoteSelectionChanged();
}

void PianoState::OnNoteSelectionChanged() {
    const bool any = scene_ != nullptr && !scene_->selectedItems().isEmpty();
    for (QShortcut* shortcut : arrow_shortcuts_) {
        // A disabled shortcut doesn't take its key, so with nothing selected the arrow keys reach
        // the view as ordinary key presses.
        shortcut->setEnabled(any);
    }
    RepaintViewport();
    // Asks listeners of the clipboard to check again which operations can be used, as that depends
    // on the selection.
    emit ZLClipBoard::GetInstance()->RefreshOperateCanUse();
}

void PianoState::EditFirstSelectedLyric() {
    const QList<SingNoteItem*> selected = SelectedItemsSorted();
    if (selected.isEmpty()) {
        return;
    }
    EditWordManager* manager = EditWordManager::GetInstance();
    // Edit mode is switched on before the item is handed over, and the note is refreshed last,
    // when both are set. With several notes selected, the first in sorted order is edited.
    manager->SetEditMode(true);
    manager->SetEditItem(selected.first()->lyric_item());
    UpdateNoteItem(selected.first()->GetNote());
}

}  // namespace zerlin
