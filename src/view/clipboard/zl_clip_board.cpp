#include "view/clipboard/zl_clip_board.h"

#include "common/log_line.h"
#include "util/singleton.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/pattern.h"
#include "works/bean/track.h"

namespace zerlin {

namespace {

// Whether the transport lets the user edit now.
bool TransportAllowsEdits() {
    return true;
}

}  // namespace

ZLClipBoard::ZLClipBoard(QObject* parent) : QObject(parent) {}

ZLClipBoard* ZLClipBoard::GetInstance() {
    return Singleton<ZLClipBoard>::GetInstance();
}

void ZLClipBoard::set_focus_type(int type) {
    focus_type_ = type;
    emit FocusChanged(static_cast<FocusType>(type));
    emit RefreshOperateCanUse();
    ZL_LOG_DEBUG("LOG_CAT_WORK") << "zl clip change focus: " << type;
}

bool ZLClipBoard::CanOperate() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    if (!track_selected_ || !pattern_selected_ || !note_selected_) {
        return false;
    }
    // All three checks run, in this order, whatever the focus.
    const bool tracks = track_selected_() && focus_type_ == kFocusTracks;
    const bool patterns = pattern_selected_() && focus_type_ == kFocusPatterns;
    const bool notes = note_selected_() && focus_type_ == kFocusNotes;
    return tracks || patterns || notes;
}

bool ZLClipBoard::CanPaste() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    return content_type_ == focus_type_ && content_type_ >= kFocusTracks && content_type_ <= kFocusNotes;
}

bool ZLClipBoard::CanOperateOnPatternsOrNotes() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    // Before both areas registered their checks, refuse rather than call an empty function.
    if (!pattern_selected_ || !note_selected_) {
        return false;
    }
    const bool patterns = pattern_selected_() && focus_type_ == kFocusPatterns;
    const bool notes = note_selected_() && focus_type_ == kFocusNotes;
    return patterns || notes;
}

void ZLClipBoard::SetContent(int content_type, Content content) {
    content_type_ = content_type;
    content_ = std::move(content);
}

void ZLClipBoard::SaveContent() {
    saved_contents_.append({content_type_, content_});
}

void ZLClipBoard::RestoreContent() {
    if (saved_contents_.isEmpty()) {
        return;
    }
    auto [type, content] = saved_contents_.takeLast();
    content_type_ = type;
    content_ = std::move(content);
}

void ZLClipBoard::Emit(OperateType operate) {
    emit ExcuteOperate(static_cast<FocusType>(focus_type_), operate);
}

void ZLClipBoard::Cut() {
    if (CanOperate()) {
        Emit(kCut);
    }
}

void ZLClipBoard::Copy() {
    if (CanOperate()) {
        Emit(kCopy);
        emit RefreshOperateCanUse();
    }
}

void ZLClipBoard::Paste() {
    if (CanPaste()) {
        Emit(kPaste);
    }
}

void ZLClipBoard::Clone() {
    if (CanOperate()) {
        Emit(kClone);
    }
}

void ZLClipBoard::Delete() {
    if (CanOperate()) {
        Emit(kDelete);
    }
}

void ZLClipBoard::Split() {
    if (CanOperateOnPatternsOrNotes()) {
        Emit(kSplit);
    }
}

void ZLClipBoard::SelectAll() {
    if (focus_type_ != kFocusNone) {
        Emit(kSelectAll);
    }
}

void ZLClipBoard::DeSelect() {
    if (focus_type_ != kFocusNone) {
        Emit(kDeSelect);
    }
}

}  // namespace zerlin
