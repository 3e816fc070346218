// TrackState: the pattern menu, the pattern actions and the clipboard operations on tracks and patterns.
#include <QAction>
#include <QCursor>
#include <QGraphicsScene>
#include <QUndoCommand>

#include "app/services/create_module_service.h"
#include "common/log_line.h"
#include "document/document.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_tone_command.h"
#include "edit/command/track_changed_command.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/dialog/rising_falling_tone_dialog.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {


// Turns the pattern menu's entries and the clipboard's requests into edits of the selected tracks
// and patterns. A request arrives in ExecuteTrackOperation or ExecutePatternOperation, which pass
// it to the copy, paste, delete and split methods. Deletions collect child commands under one
// parent and hand it to PushIfAny, so that one user action is one undo step. Mute and rename set
// pending values on the items instead and leave the command to CommitPatternEdits. Selected tracks
// are indices kept in the state itself, while selected patterns are read from their scene items.
constexpr int kMaxPatternNameLength = 50;

// The receiver is also the context of the connection, so a lambda slot that uses it is
// disconnected when the receiver is destroyed.
template <typename Receiver, typename Slot>
QAction* AddEntry(QMenu* menu, const QString& text, const Receiver* receiver, Slot slot) {
    QAction* action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

}  // namespace

// Walks the scene's own item list, which Qt returns topmost first, so the order differs from
// SelectedPatternItems, which follows the map. Without a scene the list is empty.
QList<BasePatternItem*> TrackState::SelectedItemsInSceneOrder() const {
    QList<BasePatternItem*> selected;
    if (scene_ == nullptr) {
        return selected;
    }
    // The scene also holds items that are no patterns; the cast drops them.
    for (QGraphicsItem* item : scene_->items()) {
        auto* pattern_item = dynamic_cast<BasePatternItem*>(item);
        if (pattern_item != nullptr && pattern_item->isSelected()) {
            selected.append(pattern_item);
        }
    }
    return selected;
}

ZLMenu* TrackState::BuildPatternMenu() {
    auto* menu = new ZLMenu(nullptr, 0);
    const QList<BasePatternItem*> selected = SelectedItemsInSceneOrder();
    std::shared_ptr<AudioPattern> single_audio;
    // Both counts must be one: a single pattern selected together with some other scene item
    // doesn't count as a single clip. The first test also proves that the scene exists, since a
    // null scene gives an empty list.
    if (selected.size() == 1 && scene_->selectedItems().size() == 1) {
        single_audio = std::dynamic_pointer_cast<AudioPattern>(selected.first()->GetPattern());
    }
    if (single_audio) {
        auto* tools = new ZLMenu(menu, 0, ZLMenu::Lifetime::kKept);
        tools->setTitle(tr("工具"));
        // The lambda holds the pattern by shared pointer, so the entry still works if the pattern
        // leaves the work while the menu is open.
        AddEntry(tools, tr("人声伴奏分离"), this, [single_audio] {
            const QString name = single_audio->GetName();
            emit CreateModuleService::GetInstance()->SnAddWaveSplitTask(
                single_audio->audio_file_path(), name.isEmpty() ? QStringLiteral("未命名") : name);
        });
        AddEntry(tools, tr("手动测速"), this, &TrackState::ManualSpeedTest);
        AddEntry(tools, tr("人声转midi"), this, [single_audio] {
            emit CreateModuleService::GetInstance()->SnAddA2MTask(single_audio->audio_file_path(), single_audio);
        });
        menu->addMenu(tools);
    }
    menu->addSeparator();
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    AddEntry(menu, tr("剪切"), clipboard, &ZLClipBoard::Cut);
    AddEntry(menu, tr("复制"), clipboard, &ZLClipBoard::Copy);
    QAction* paste = AddEntry(menu, tr("粘贴"), clipboard, &ZLClipBoard::Paste);
    // Decided once, while the menu is built. That is enough because ShowPatternMenu builds a new
    // menu each time.
    paste->setEnabled(clipboard->content_type() == ZLClipBoard::kFocusPatterns);
    AddEntry(menu, tr("克隆"), clipboard, &ZLClipBoard::Clone);
    AddEntry(menu, tr("删除"), clipboard, &ZLClipBoard::Delete);
    AddEntry(menu, tr("分割"), clipboard, &ZLClipBoard::Split);
    menu->addSeparator();
    // Uses the same test as MuteSelectedPattern, so the label tells what the click will do.
    AddEntry(menu, AnySelectedPatternMuted() ? tr("解除静音") : tr("静音"), this, &TrackState::MuteSelectedPattern);
    AddEntry(menu, tr("重命名"), this, &TrackState::PatternRename);
    menu->addSeparator();
    if (single_audio) {
        AddEntry(menu, tr("升降调"), this, &TrackState::AudioPatternToneChanged);
    }
    return menu;
}

void TrackState::ShowPatternMenu() { BuildPatternMenu()->popup(QCursor::pos()); }

// One muted pattern is enough to make this an unmute. With one of three muted, all three end up
// unmuted, and the next call mutes all three; a mixed selection is never flipped item by item.
void TrackState::MuteSelectedPattern() {
    const bool mute = !AnySelectedPatternMuted();
    for (BasePatternItem* item : SelectedPatternItems()) {
        item->BeginEdit();
        item->SetPendingMute(mute);
    }
    // All items are committed in one call, so undo brings back the whole selection at once.
    CommitPatternEdits(1, nullptr);
}

void TrackState::PatternRename() {
    const QList<BasePatternItem*> items = SelectedPatternItems();
    // The patterns travel with the dialog, not the items: an item may be rebuilt while it is open.
    QList<std::shared_ptr<Pattern>> patterns;
    for (BasePatternItem* item : items) {
        patterns.append(item->GetPattern());
    }
    auto* dialog = new OpEditDialog(view_);
    dialog->SetTitle(tr("修改名称"));
    // Several patterns may have different names, so the field is filled in only for a single one.
    dialog->SetContent(items.size() == 1 ? patterns.first()->GetName() : QString());
    connect(dialog, &OpEditDialog::ConfirmContent, this, [this, patterns](const QString& text) {
        // Only spaces would leave a blank name; that is no name either.
        if (text.simplified().isEmpty()) {
            ZLToast::GetInstance()->ShowToast(3, tr("输入为空"));
            return;
        }
        const QString name = text.size() > kMaxPatternNameLength ? text.left(kMaxPatternNameLength) : text.simplified();
        for (const auto& pattern : patterns) {
            // A pattern whose item is gone by the time the user confirms is skipped; the others
            // still get the name.
            if (BasePatternItem* item = FindPatternItem(pattern)) {
                item->BeginEdit();
                item->SetPendingName(name);
            }
        }
        CommitPatternEdits(1, nullptr);
    });
    dialog->open();
}

// Works on the first selected pattern only and does nothing when that is not an audio pattern. The
// command is built when the dialog reports a value, not when it opens.
void TrackState::AudioPatternToneChanged() {
    const QList<BasePatternItem*> items = SelectedPatternItems();
    if (items.isEmpty()) {
        return;
    }
    const auto audio = std::dynamic_pointer_cast<AudioPattern>(items.first()->GetPattern());
    if (!audio) {
        return;
    }
    auto* dialog = new RisingFallingToneDialog(static_cast<int>(audio->rising_falling_tone()), view_);
    connect(dialog, &RisingFallingToneDialog::notifyToneChange, this, [this, audio](int shift) {
        // Compared with the tone at the moment of confirming. Choosing 2 for a clip already at 2
        // leaves no empty step in the history.
        if (shift == static_cast<int>(audio->rising_falling_tone())) {
            return;
        }
        auto* command = new PatternToneCommand(document_, audio);
        command->setText(tr("对音频分片进行升降调"));
        command->SetOldShift(audio->rising_falling_tone());
        command->SetNewShift(static_cast<float>(shift));
        document_.Execute(command);
    });
    dialog->open();
}

void TrackState::ManualSpeedTest() {
    auto* dialog = new ManualSpeedTestDialog(document_, view_);
    dialog->show();
    dialog->RefreshSelectionOption();
}

// Requests for the other focus kind are dropped here, and ExecutePatternOperation does the
// reverse, so a request sent to both is carried out once.
void TrackState::ExecuteTrackOperation(ZLClipBoard::FocusType focus, ZLClipBoard::OperateType operate) {
    if (focus != ZLClipBoard::kFocusTracks) {
        return;
    }
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    switch (operate) {
        case ZLClipBoard::kCut:
            // Copying has to come first: deleting takes the indices out of the selection that the
            // copy reads.
            CopySelectedTracks();
            DeleteSelectedTracks();
            break;
        case ZLClipBoard::kCopy:
            CopySelectedTracks();
            break;
        case ZLClipBoard::kPaste:
            PasteTracksFromClipboard();
            break;
        case ZLClipBoard::kClone:
            // A clone goes through the clipboard, so what the user had copied is saved before and
            // put back after.
            clipboard->SaveContent();
            CopySelectedTracks();
            PasteTracksFromClipboard();
            clipboard->RestoreContent();
            break;
        case ZLClipBoard::kDelete:
            DeleteSelectedTracks();
            break;
        case ZLClipBoard::kSplit:
            break;
        case ZLClipBoard::kSelectAll: {
            // AddSelectedTrack appends without looking for duplicates. If the list were not
            // cleared, a track selected before would be in it twice, and removing it once would
            // leave it selected.
            ClearSelectedTracks();
            const auto work = document_.work();
            // Without a work the loop ends at once, and the signal below reports an empty
            // selection.
            for (int i = 0; work && i < work->GetTrackCount(); ++i) {
                AddSelectedTrack(i);
            }
            emit SnSelectedTrackIndexChanged();
            break;
        }
        case ZLClipBoard::kDeSelect:
            ClearSelectedTracks();
            emit SnSelectedTrackIndexChanged();
            break;
    }
}

void TrackState::ExecutePatternOperation(ZLClipBoard::FocusType focus, ZLClipBoard::OperateType operate) {
    if (focus != ZLClipBoard::kFocusPatterns) {
        return;
    }
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    switch (operate) {
        case ZLClipBoard::kCut:
            CopySelectedPatterns();
            DeleteSelectedPatterns();
            break;
        case ZLClipBoard::kCopy:
            CopySelectedPatterns();
            break;
        case ZLClipBoard::kPaste:
            PastePatternsFromClipboard(false);
            break;
        case ZLClipBoard::kClone:
            // Same detour as for tracks; the flag passed to the paste is what tells a clone from a
            // plain paste.
            clipboard->SaveContent();
            CopySelectedPatterns();
            PastePatternsFromClipboard(true);
            clipboard->RestoreContent();
            break;
        case ZLClipBoard::kDelete:
            DeleteSelectedPatterns();
            break;
        case ZLClipBoard::kSplit:
            SplitSelectedPatterns();
            break;
        case ZLClipBoard::kSelectAll:
            for (BasePatternItem* item : std::as_const(pattern_items_)) {
                // Items already selected are left alone; the others join them, and nothing is
                // deselected.
                if (!item->isSelected()) {
                    item->setSelected(true);
                }
            }
            break;
        case ZLClipBoard::kDeSelect:
            if (scene_ != nullptr) {
                scene_->clearSelection();
            }
            break;
    }
}

void TrackState::DeleteSelectedTracks() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    auto* parent = new QUndoCommand(tr("删除轨道"));
    // Runs from the last track to the first because each command stores an index. With tracks 1
    // and 3 selected, 3 goes first and index 1 still fits; undo runs the children backwards, so 1
    // returns before 3.
    for (int i = work->GetTrackCount() - 1; i >= 0; --i) {
        if (!IsTrackSelected(i)) {
            continue;
        }
        RemoveSelectedTrack(i);
        auto* command = new TrackChangedCommand(document_, work->GetTrack(i), parent);
        command->SetChange(true, i);
    }
    PushIfAny(parent);
}

void TrackState::CopySelectedTracks() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    QList<std::shared_ptr<Track>> tracks;
    // Goes by track position, not by the order of selection: choosing track 3 and then track 1
    // copies 1, 3.
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        if (IsTrackSelected(i)) {
            tracks.append(work->GetTrack(i));
        }
    }
    ZLClipBoard::GetInstance()->CopyTracks(tracks);
}

void TrackState::PasteTracksFromClipboard() {
    if (!ZLClipBoard::GetInstance()->PasteTracks(this)) {
        ZLToast::GetInstance()->ShowToast(1, tr("粘贴失败，超出最大轨道数量或类型不兼容"));
    }
}

void TrackState::DeleteSelectedPatterns() {
    auto* parent = new QUndoCommand(tr("删除分片"));
    // The commands take the track and the pattern from the item, not the item itself, which may be
    // gone when they are undone. They run only when the parent is executed, so the list stays
    // valid during the loop.
    for (BasePatternItem* item : SelectedItemsInSceneOrder()) {
        auto* command = new PatternChangedCommand(document_, item->GetTrack(), item->GetPattern(), parent);
        command->SetDelete(true);
    }
    PushIfAny(parent);
}

void TrackState::CopySelectedPatterns() {
    QList<std::shared_ptr<Pattern>> patterns;
    for (BasePatternItem* item : SelectedItemsInSceneOrder()) {
        patterns.append(item->GetPattern());
    }
    ZLClipBoard::GetInstance()->CopyPatterns(document_, patterns);
}

void TrackState::PastePatternsFromClipboard(bool clone) {
    if (!ZLClipBoard::GetInstance()->PastePatterns(this, clone)) {
        ZLToast::GetInstance()->ShowToast(1, tr("无法完成操作，类型不兼容或其他问题"));
    }
}

void TrackState::SplitSelectedPatterns() {
    if (!ZLClipBoard::GetInstance()->SplitPatterns(this)) {
        ZLToast::GetInstance()->ShowToast(1, tr("操作失败，无经过时间轴分片"));
    }
}

// Takes over the parent: it is either executed or deleted here, and callers must not use it
// afterwards. An empty parent would otherwise become an undo step that changes nothing.
void TrackState::PushIfAny(QUndoCommand* parent) {
    if (parent->childCount() > 0) {
        document_.Execute(parent);
    } else {
        delete parent;
    }
}

}  // namespace zerlin
