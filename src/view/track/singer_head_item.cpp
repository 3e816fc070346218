/*
 * Builds one track's header row and turns the user's actions there into changes of the document.
 * Signals from the form's widgets reach handlers that gather the old and new values and pass them
 * to Document::Execute as an undo command. Pan, reverb level and the colour dialog first preview
 * outside the history and enter it on commit. The other way round, signals from TrackState and
 * AudioControl bring the row back in line with the model. Selection lives in TrackState, so the
 * colour actions reach the selected tracks and not just this row's. The row is also the source of
 * reorder drags and a target for singer drops.
 */
#include "view/track/singer_head_item.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUndoCommand>
#include <QWidgetAction>

#include <cmath>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "common/app_constants.h"
#include "document/document.h"
#include "edit/command/track_color_command.h"
#include "edit/command/track_name_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/theme/palette.h"
#include "view/track/singer_head_bg.h"
#include "view/track/singer_head_label.h"
#include "view/track/track_state.h"
#include "view/widget/custom_color_action_widget.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/locked_edit.h"
#include "view/widget/menu_set_reverb.h"
#include "view/widget/pan_set_widget.h"
#include "view/widget/reverb_set_widget.h"
#include "view/widget/volume_set_widget.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/singer_metadata.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {


/// The preset's name, or the bar's "not set" text for a type no preset has (a damaged file).
QString PresetName(int type) {
    // The negative check has to come before the cast, since -1 as a size_t would be a huge index.
    // The upper bound is the table's own size, so a longer table needs no change here.
    if (type < 0 || type >= static_cast<int>(kReverbPresetNames.size())) {
        return QObject::tr("未设置");
    }
    return QString::fromUtf8(kReverbPresetNames[static_cast<size_t>(type)]);
}

// Shared by the colour grid and the dialog, so both undo steps carry the same text. As a function
// it looks the translation up at each call, where a static constant would do so before a
// translator is installed.
QString ColorMenuText() { return QObject::tr("设置轨道颜色"); }

}  // namespace

// Checks for null and for the track type before the constructor runs, because the constructor uses
// the track unchecked. A direct call of the constructor must bring a non-null track itself.
SingerHeadItem* SingerHeadItem::Create(std::shared_ptr<Track> track, TrackState* state, QWidget* parent) {
    if (!track || (track->type() != Track::kTypeSing && track->type() != Track::kTypeAudio)) {
        return nullptr;
    }
    return new SingerHeadItem(std::move(track), state, parent);
}

// The name and pan widgets get their first values before their commit signals are connected, so
// filling the row cannot come back as an edit. The state is borrowed and must outlive the row's
// use of it.
SingerHeadItem::SingerHeadItem(std::shared_ptr<Track> track, TrackState* state, QWidget* parent)
    : QWidget(parent), track_(std::move(track)), state_(state) {
    form_.Setup(this);
    setAcceptDrops(true);
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);

    form_.item_bg->SetColor(track_->color());
    form_.item_head_->SetColor(track_->color());

    new ZLToolTiper(form_.reverb_switch, 0, tr("混响开关"), QString());
    new ZLToolTiper(form_.solo_btn, 0, tr("独奏"), QString());
    new ZLToolTiper(form_.mute_btn, 0, tr("静音"), QString());

    // Each row hears of every changed track. Only the row that owns it reloads its values, but all
    // of them recompute solo and mute, because a solo on another track changes what this row's
    // buttons show.
    connect(state_, &TrackState::SnTrackParamsUpdate, this, [this](const std::shared_ptr<Track>& changed) {
        if (changed == track_) {
            Refresh();
        }
        UpdateSoloMute();
    });
    connect(state_, &TrackState::SnSelectedTrackIndexChanged, this, &SingerHeadItem::UpdateSelected);
    // Each row compares the record target with its own track, so a start marks the target's row
    // and clears the others. Other statuses leave the marking as it is.
    connect(AudioControl::GetInstance(), &AudioControl::MidiRecordStatus, this,
            [this](AudioControl::MidiRecordType status) {
                if (status == AudioControl::kRecordStarted || status == AudioControl::kRecordStopped) {
                    SetRecording(AudioControl::GetInstance()->GetRecordTarget() == track_);
                }
            });

    form_.item_head_->SetTrack(track_);
    form_.item_bg->SetRap(sing && sing->is_rap_track());
    UpdateColor();

    form_.title_edit->setAlignment(Qt::AlignLeft);
    form_.title_edit->setText(track_->name());
    form_.title_edit->setStyleSheet(
        QStringLiteral("QLineEdit{ background:" THEME_TRANSPARENT "; border:none; font:12pt; color:white;}"
                       "QLineEdit:hover{background:" THEME_NAME_HOVER ";border-radius:2px}"));
    form_.title_edit->setMaxLength(30);
    form_.title_edit->show();
    connect(form_.title_edit, &FocusClearLineEdit::CommitValue, this, &SingerHeadItem::CommitName);

    UpdateSoloMute();
    // A solo request from elsewhere is replayed as a click, so it passes through ToggleSolo and
    // gets its undo step. The false is dropped on the way: ToggleSolo takes no argument and
    // decides from the track.
    connect(state_, &TrackState::SoloChanged, this, [this](const std::shared_ptr<Track>& changed) {
        if (changed == track_) {
            emit form_.solo_btn->clicked(false);
        }
    });
    connect(form_.solo_btn, &QCheckBox::clicked, this, &SingerHeadItem::ToggleSolo);
    connect(form_.mute_btn, &QCheckBox::clicked, this, &SingerHeadItem::ToggleMute);

    volume_fader_ = new VolumeSetWidget(state_->document(), state_, track_, form_.volume_edit);
    form_.horizontalLayout_7->addWidget(volume_fader_);
    // The engine id is read from the track at each signal instead of being stored at construction,
    // so the meters follow the track if its id changes.
    connect(AudioControl::GetInstance(), &AudioControl::RmsChanged, this, [this](int id, float left, float right) {
        if (id == track_->engine_track_id()) {
            volume_fader_->SetLevels(left, right);
        }
    });

    form_.pan_set->SetValue(track_->pan() / 10);
    connect(form_.pan_set, &PanSetWidget::CommitValue, this, &SingerHeadItem::CommitPan);

    // Only singing tracks have reverb; on others the controls are hidden and stay unconnected. The
    // reverb handlers rely on this, as they use the cast track without a null check.
    if (!sing) {
        form_.reverb_switch->hide();
        form_.reverb_edit->hide();
        form_.reverb_menu->hide();
    } else {
        ShowReverb();
        connect(form_.reverb_switch, &QPushButton::clicked, this, &SingerHeadItem::SwitchReverb);
        connect(form_.reverb_edit, &ReverbSetWidget::ValueChange, this, &SingerHeadItem::PreviewReverb);
        connect(form_.reverb_edit, &ReverbSetWidget::CommitValue, this, &SingerHeadItem::CommitReverb);
        connect(form_.reverb_menu, &QPushButton::clicked, this, &SingerHeadItem::OpenPresetMenu);
    }
    UpdateSelected();
}

// Looked up at each call, because the position shifts when tracks are added, removed or reordered
// while the row lives. Without a work the result is -1.
int SingerHeadItem::TrackIndex() const {
    const auto work = state_->document().work();
    return work ? work->GetTrackIndex(track_) : -1;
}

void SingerHeadItem::SetDropHint(int hint) { form_.item_head_->SetDropHint(hint); }

// Setting the switch by setChecked does not emit clicked, so showing the model's state cannot run
// SwitchReverb and push another command.
void SingerHeadItem::ShowReverb() {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    if (!sing) {
        return;
    }
    form_.reverb_edit->SetActive(sing->is_reverb_open());
    form_.reverb_switch->setChecked(sing->is_reverb_open());
    form_.reverb_edit->SetValue(PresetName(sing->reverb_type()), sing->reverb_db());
}

// Setting the same track on the avatar again is what reloads its picture, which is needed once the
// track has another singer. Solo and mute are left out here because the signal handler that calls
// this updates them for every row.
void SingerHeadItem::Refresh() {
    form_.title_edit->setText(track_->name());
    form_.pan_set->SetValue(track_->pan() / 10);
    volume_fader_->update();
    UpdateColor();
    ShowReverb();
    form_.item_head_->SetTrack(track_);
}

// Mute changes the stripe alone; the background and the avatar keep the track's own colour.
void SingerHeadItem::UpdateColor() {
    const QString stripe = track_->mute() ? QStringLiteral(THEME_TEXT_MUTED) : track_->color();
    form_.item_color_->setStyleSheet(QStringLiteral("background-color:%1;\nborder:none;\n").arg(stripe));
    form_.item_bg->SetColor(track_->color());
    form_.item_head_->SetColor(track_->color());
}

// One solo anywhere in the work takes over both buttons. With tracks A, B and C and only A soloed,
// A shows solo on and mute off, while B and C show mute on even if their own mute flag is false.
// Without a solo the mute button shows the real flag. The buttons can thus differ from the model,
// so the toggles must read the track and not isChecked.
void SingerHeadItem::UpdateSoloMute() {
    const auto work = state_->document().work();
    bool any_solo = false;
    for (int i = 0; work && i < work->GetTrackCount(); ++i) {
        any_solo = any_solo || work->GetTrack(i)->solo();
    }
    if (any_solo) {
        form_.solo_btn->setChecked(track_->solo());
        form_.mute_btn->setChecked(!track_->solo());
    } else {
        form_.mute_btn->setChecked(track_->mute());
        form_.solo_btn->setChecked(false);
    }
}

// TrackState keeps the selection by index, so the row asks with the index it has now.
void SingerHeadItem::UpdateSelected() {
    const bool selected = state_->IsTrackSelected(TrackIndex());
    form_.item_bg->SetSelected(selected);
    form_.item_head_->SetSelected(selected);
}

void SingerHeadItem::SetHovered(bool hovered) {
    form_.item_bg->SetHovered(hovered);
    form_.item_head_->SetHovered(hovered);
}

void SingerHeadItem::SetRecording(bool recording) {
    form_.item_bg->SetRecording(recording);
    form_.item_head_->SetRecording(recording);
}

void SingerHeadItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    SetHovered(true);
}

void SingerHeadItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    SetHovered(false);
}

// Text equal to the present name leaves no step in the history. The track is not written here; the
// new name travels in the command alone.
void SingerHeadItem::CommitName(const QString& text) {
    if (text == track_->name()) {
        return;
    }
    auto* command = new TrackNameCommand(state_->document(), track_);
    command->old_name = track_->name();
    command->new_name = text;
    state_->document().Execute(command);
}

// Called when the track already holds the new state. The new values are read from it, so the
// caller has to save the old ones before its edit.
void SingerHeadItem::PushSoloMute(bool old_solo, bool old_mute) {
    auto* command = new TrackSoloMuteCommand(state_->document(), track_);
    command->SetOldState(old_solo, old_mute);
    command->SetNewState(track_->solo(), track_->mute());
    state_->document().Execute(command);
}

// Switching solo on clears mute, while switching it off leaves mute alone. A muted track goes from
// solo false, mute true to solo true, mute false. Both flags can change in one click, which is why
// the step records both pairs.
void SingerHeadItem::ToggleSolo() {
    const bool old_solo = track_->solo();
    const bool old_mute = track_->mute();
    LockedEdit(state_->document(), [&] {
        if (old_solo) {
            track_->set_solo(false);
        } else {
            track_->set_mute(false);
            track_->set_solo(true);
        }
    });
    PushSoloMute(old_solo, old_mute);
}

// The counterpart of ToggleSolo: muting clears solo, unmuting leaves it. A soloed track goes from
// solo true, mute false to solo false, mute true in one step.
void SingerHeadItem::ToggleMute() {
    const bool old_solo = track_->solo();
    const bool old_mute = track_->mute();
    LockedEdit(state_->document(), [&] {
        if (old_mute) {
            track_->set_mute(false);
        } else {
            track_->set_mute(true);
            track_->set_solo(false);
        }
    });
    PushSoloMute(old_solo, old_mute);
}

// Every call writes the value to the track and then to the engine, so the mix follows the control
// before anything is committed. At the commit the track no longer holds the old pan, so the undo
// value has to come from start.
void SingerHeadItem::CommitPan(bool commit, double value, double start) {
    LockedEdit(state_->document(), [&] { track_->set_pan(static_cast<float>(value)); });
    AudioBridge::GetInstance()->ModifyVolumeAndPan(track_);
    // A click without a move changes nothing and leaves no step in the history.
    if (!commit || value == start) {
        return;
    }
    auto* command = new TrackPanCommand(state_->document(), track_);
    command->SetOldPan(static_cast<float>(start));
    command->SetNewPan(static_cast<float>(value));
    state_->document().Execute(command);
}

// Must run before the new values reach the track, because the old ones are read from it here. The
// command takes switch, preset and level together, so a caller that changes one passes the track's
// present values for the others. Needs a singing track.
void SingerHeadItem::PushReverb(bool open, int type, float db) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    auto* command = new TrackReverbCommand(state_->document(), track_);
    command->SetOldReverb(sing->is_reverb_open(), sing->reverb_type(), sing->reverb_db());
    command->SetNewReverb(open, type, db);
    state_->document().Execute(command);
}

void SingerHeadItem::SwitchReverb(bool on) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    form_.reverb_edit->SetActive(on);
    PushReverb(on, sing->reverb_type(), sing->reverb_db());
}

// Goes to the engine only. The track keeps its old level during the gesture, and PushReverb needs
// that level as the undo value once CommitReverb is called.
void SingerHeadItem::PreviewReverb(float db) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    AudioBridge::GetInstance()->ModifyReverbParams(track_->engine_track_id(), sing->reverb_type(), db);
}

void SingerHeadItem::CommitReverb(float db) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    PushReverb(sing->is_reverb_open(), sing->reverb_type(), db);
}

// Unchecking the button by setChecked emits no clicked signal, so this is not entered again, and
// the next click arrives as checked once more. The menu does not block: the choice comes later
// through ChoosePreset.
void SingerHeadItem::OpenPresetMenu(bool checked) {
    if (!checked) {
        return;
    }
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    auto* menu = new MenuSetReverb(sing->reverb_type(), nullptr);
    connect(menu, &MenuSetReverb::SelectReverbType, this, &SingerHeadItem::ChoosePreset);
    menu->move(form_.reverb_edit->mapToGlobal(QPoint(0, 15)));
    menu->show();
    form_.reverb_menu->setChecked(false);
}

// The current preset is a no-op only while reverb is on. With preset 2 stored and reverb off,
// choosing 2 still pushes a step that turns it on; with reverb on, the same choice returns early.
void SingerHeadItem::ChoosePreset(int index) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    if (index == sing->reverb_type() && sing->is_reverb_open()) {
        return;
    }
    // Choosing a preset means hearing it: the switch goes on with it, in the same step.
    form_.reverb_edit->SetActive(true);
    PushReverb(true, index, sing->reverb_db());
}

void SingerHeadItem::ApplyGridColor(const QString& color) {
    const auto work = state_->document().work();
    if (!work) {
        return;
    }
    // The children belong to the parent and make up one step in the history. If the selected
    // tracks are red and blue and red is chosen, only the blue one gets a child. If none needs a
    // change, the empty parent is deleted here, so no step without effect is left behind.
    auto* parent = new QUndoCommand(ColorMenuText());
    for (int i = work->GetTrackCount() - 1; i >= 0; --i) {
        const auto track = work->GetTrack(i);
        if (!state_->IsTrackSelected(i) || track->color() == color) {
            continue;
        }
        auto* command = new TrackColorCommand(state_->document(), track, parent);
        command->old_color = track->color();
        command->new_color = color;
    }
    if (parent->childCount() > 0) {
        state_->document().Execute(parent);
    } else {
        delete parent;
    }
}

// Serves both the trial colour and the way back, as the list holds a colour for each track. The
// lock covers only the write; the signal goes out after it, and the rows then reload from the
// model.
void SingerHeadItem::PreviewColors(const QList<std::pair<std::shared_ptr<Track>, QString>>& colors) {
    for (const auto& [track, color] : colors) {
        // A lambda in C++17 cannot capture structured bindings by name, hence the captures with
        // initialisers.
        LockedEdit(state_->document(), [&track = track, &color = color] { track->set_color(color); });
        emit state_->SnTrackParamsUpdate(track);
    }
    state_->UpdateScene();
}

void SingerHeadItem::PickColorFromDialog() {
    const auto work = state_->document().work();
    if (!work) {
        return;
    }
    // Holds the tracks themselves and not their indices, as the source for the restore and for
    // each command's old colour. The preview lambda refers to this list, which must therefore be
    // declared before the dialog and outlive it.
    QList<std::pair<std::shared_ptr<Track>, QString>> before;
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        if (state_->IsTrackSelected(i)) {
            before.append({work->GetTrack(i), work->GetTrack(i)->color()});
        }
    }
    QColorDialog dialog(QColor(track_->color()));
    connect(&dialog, &QColorDialog::currentColorChanged, this, [this, &before](const QColor& color) {
        auto preview = before;
        for (auto& entry : preview) {
            entry.second = color.name(QColor::HexRgb);
        }
        PreviewColors(preview);
    });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The previews changed the model without a command: put the old colours back first, so the
    // step's undo and redo run from the state before the dialog.
    PreviewColors(before);
    if (!accepted) {
        return;
    }
    // HexRgb gives the "#rrggbb" form without alpha, the same form the previews used.
    const QString chosen = dialog.selectedColor().name(QColor::HexRgb);
    auto* parent = new QUndoCommand(ColorMenuText());
    for (const auto& [track, old_color] : before) {
        if (old_color == chosen) {
            continue;
        }
        auto* command = new TrackColorCommand(state_->document(), track, parent);
        command->old_color = old_color;
        command->new_color = chosen;
    }
    if (parent->childCount() > 0) {
        state_->document().Execute(parent);
    } else {
        delete parent;
    }
}

// Returns while the menu is still open: show does not block, and the choices arrive through the
// connected signals.
QMenu* SingerHeadItem::ShowContextMenu() {
    auto* menu = new ZLMenu(this, 0);
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    menu->addAction(tr("剪切"), clipboard, &ZLClipBoard::Cut);
    menu->addAction(tr("复制"), clipboard, &ZLClipBoard::Copy);
    QAction* paste = menu->addAction(tr("粘贴"), clipboard, &ZLClipBoard::Paste);
    paste->setEnabled(clipboard->content_type() == 1);
    menu->addAction(tr("克隆"), clipboard, &ZLClipBoard::Clone);
    menu->addAction(tr("删除"), clipboard, &ZLClipBoard::Delete);
    menu->addSeparator();
    auto* grid_action = new QWidgetAction(menu);
    auto* grid = new CustomColorActionWidget(track_->color(), menu);
    grid_action->setDefaultWidget(grid);
    menu->addAction(grid_action);
    // A click inside a widget action's widget does not close the menu by itself, so the handlers
    // close it.
    connect(grid, &CustomColorActionWidget::changeColor, this, [this, menu](const QString& color) {
        ApplyGridColor(color);
        menu->close();
    });
    // The menu is hidden before the modal dialog opens, as an open popup grabs the mouse and
    // keyboard, and is closed once the dialog is done.
    connect(grid, &CustomColorActionWidget::clickMore, this, [this, menu] {
        menu->hide();
        PickColorFromDialog();
        menu->close();
    });
    menu->move(QCursor::pos());
    menu->show();
    return menu;
}

// Ctrl with the left button toggles this row in the selection; Ctrl with the right button only
// adds it. A plain left press selects this row alone. A plain right press does so only if the row
// was not selected, so the context menu opened on release can act on a selection of several
// tracks.
void SingerHeadItem::mousePressEvent(QMouseEvent* event) {
    // A null press point means that no drag may start. Each press resets it, and only a left press
    // with playback stopped sets it, so rows cannot be dragged while playing.
    press_point_ = QPointF();
    if (event->button() == Qt::LeftButton && !AudioControl::GetInstance()->IsPlaying()) {
        press_point_ = event->position();
    }
    event->accept();
    const int index = TrackIndex();
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        return;
    }
    const bool selected = state_->IsTrackSelected(index);
    if (event->modifiers() & Qt::ControlModifier) {
        if (!selected) {
            state_->AddSelectedTrack(index);
        } else if (button == Qt::LeftButton) {
            state_->RemoveSelectedTrack(index);
        }
    } else if (button == Qt::LeftButton || !selected) {
        state_->ClearSelectedTracks();
        state_->AddSelectedTrack(index);
    }
    // Sent after the selection is complete; each row answers with UpdateSelected.
    emit state_->SnSelectedTrackIndexChanged();
}

void SingerHeadItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ShowContextMenu();
    }
}

void SingerHeadItem::mouseMoveEvent(QMouseEvent* event) {
    if (press_point_.isNull() || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Keeps an unsteady click from becoming a drag. The length adds both offsets: with a start
    // distance of 10, a move of 6 across and 5 down counts as 11 and starts one.
    if ((event->position() - press_point_).manhattanLength() <= QApplication::startDragDistance()) {
        return;
    }
    QDrag* drag = CreateReorderDrag(this, TrackIndex(), event->position().toPoint());
    drag->exec(Qt::MoveAction);
}

// The drag is a child of the row and takes over the pixmap and the mime data. Running it is left
// to the caller, since exec blocks until the drop.
QDrag* SingerHeadItem::CreateReorderDrag(QWidget* row, int track_index, QPoint hot_spot) {
    auto* drag = new QDrag(row);
    const qreal ratio = row->devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: a row of 200 x 60 at ratio 1.5 needs 300
    // x 90 pixels. The ratio must be set before painting, or the row would cover only part of the
    // pixmap.
    QPixmap pixmap(qRound(row->width() * ratio), qRound(row->height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the half-opaque row would let it show through.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, row->grab(row->rect()));
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(hot_spot);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTrackIndexMime), QByteArray::number(track_index));
    drag->setMimeData(mime);
    return drag;
}

// Only singer drags are taken. A reorder drag has another format and is ignored, which lets Qt
// offer it to the parent widget.
void SingerHeadItem::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kSingerMime))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (track_->type() == Track::kTypeSing) {
        SetDropHint(SingerHeadLabel::kReplaceSinger);
    }
}

void SingerHeadItem::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    SetDropHint(SingerHeadLabel::kNoHint);
}

void SingerHeadItem::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kSingerMime))) {
        event->ignore();
        return;
    }
    const QString id = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kSingerMime)));
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    if (!sing) {
        return;
    }
    // Qt sends no leave event after a drop, so the hint has to be cleared here, also when the
    // singer is refused below.
    SetDropHint(SingerHeadLabel::kNoHint);
    if (id == sing->singer_id()) {
        return;
    }
    SingerList* singers = SingerList::GetInstance();
    const auto singer = singers->FindSinger(id);
    if (!singer) {
        return;
    }
    // A singer must be able to do what the track is for. One who only raps is refused on a melody
    // track but passes both checks on a rap track; one who only sings is refused on a rap track.
    if (!singer->is_singing() && !sing->is_rap_track()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("该歌手暂不支持旋律演唱"));
        return;
    }
    if (!singer->is_rap() && sing->is_rap_track()) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("该歌手暂不支持rap演唱"));
        return;
    }
    event->acceptProposedAction();
    if (singer->metadata() && !singer->metadata()->track_color().isEmpty()) {
        LockedEdit(state_->document(), [&] { sing->set_color(singer->metadata()->track_color()); });
    }
    // Singer and name share one parent, so they form a single step in the history.
    auto* parent = new QUndoCommand(tr("替换轨道歌手"));
    auto* singer_command = new TrackSingerCommand(state_->document(), track_, parent);
    singer_command->old_singer_id = sing->singer_id();
    singer_command->new_singer_id = id;
    auto* name_command = new TrackNameCommand(state_->document(), track_, parent);
    name_command->old_name = sing->name();
    QString name = sing->name();
    // Nothing has been executed yet, so the track still gives the old singer's id. A track "Ann 2"
    // sung by "Ann" becomes "Bo 2" when "Bo" is dropped; a name without "Ann" in it stays as it
    // is.
    const auto old_singer = singers->FindSinger(sing->singer_id());
    // An empty old name would match between every pair of characters.
    if (old_singer && !old_singer->name().isEmpty()) {
        name.replace(old_singer->name(), singer->name(), Qt::CaseSensitive);
    }
    name_command->new_name = name;
    state_->document().Execute(parent);
    state_->UpdateScene();
}

}  // namespace zerlin
