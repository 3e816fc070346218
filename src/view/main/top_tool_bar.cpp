/*
 * Drives the editor's top bar: playback buttons, position and song fields, master levels, MIDI
 * recording and the exports. TopBarPresenter calls the Refresh and Check methods as the transport
 * and the rendering change; user input arrives as button clicks and through an event filter that
 * commits a field when it loses focus. Song edits go through PushSongListEdit and become undo
 * steps, while position edits seek the transport. An export is a chain of replies (tag path, tag
 * info, then a dialog or a submission), with members carrying its state from one step to the next.
 * The constructor has to run before InitView.
 */
#include "view/main/top_tool_bar.h"

#include <QCheckBox>
#include <QDir>
#include <QCursor>
#include <QDoubleValidator>
#include <QLayout>
#include <QMouseEvent>
#include <QEvent>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/services/create_module_service.h"
#include "app/services/top_bar_module_service.h"
#include "audio/ai_tag_control.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "common/log_line.h"
#include "document/document.h"
#include "edit/command/song_beat_edit_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "interchange/work_lyric_text.h"
#include "interchange/work_midi_export.h"
#include "models/model_provider.h"
#include "view/dialog/export_audio_setting_dialog.h"
#include "view/dialog/export_midi_dialog.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "view/main/internal/top_tool_bar_form.h"
#include "view/main/top_bar_presenter.h"
#include "view/undo/refusal_toast.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/menu_set_tone.h"
#include "view/widget/volume_set_widget.h"
#include "view/widget/zl_toast.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/beat.h"
#include "works/bean/singer_list.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// Shared by the field's validator and the clamp in CommitBpm, so typing and committing agree on
// one range.
constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 400.0;

// One undo step for an edit of a song list: the command copies the list before and after
// `modify` changes the work, then goes on the stack.
template <typename Command>
void PushSongListEdit(Document& document, void (Command::*record)(bool), const std::function<void()>& modify) {
    // The order is the contract: RecordX(true) must see the list untouched and RecordX(false) must
    // see it changed, or undo and redo would restore the wrong state. The work has already changed
    // when Execute receives the command.
    auto* command = new Command(document);
    (command->*record)(true);
    {
        // Held for the change alone; both recordings and Execute run outside this scope.
        const DocumentLock lock = document.Lock();  // the rendering threads read these lists
        modify();
    }
    (command->*record)(false);
    ShowRefusal(document.Execute(command));
}


AudioControl* Transport() { return AudioControl::GetInstance(); }

/// Enter in a field only takes its focus away; the focus loss commits it.
void AddEnterUnfocuses(QWidget* field) {
    // The standard-key form binds both Return and the keypad's Enter.
    auto* enter = new QShortcut(QKeySequence::InsertParagraphSeparator, field);
    // Fires only while this very field has the focus, so the shortcuts of the several fields never
    // compete for one key press.
    enter->setContext(Qt::WidgetShortcut);
    QObject::connect(enter, &QShortcut::activated, field, [field] { field->clearFocus(); });
}

// Shared by the time field and the bar/beat field. The display format goes in before the measuring
// below, because the size hint depends on it.
void SetUpPositionField(QTimeEdit* field, const QString& format, const QTime& time) {
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setDisplayFormat(format);
    field->setTime(time);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    AddEnterUnfocuses(field);
    field->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // The width its widest text needs at the font it ends up with; the box around it grows by as
    // much, so no position is clipped whatever font the desktop gives.
    field->ensurePolished();
    // With a maximum of 80, a need of 92 and a box minimum of 100, the box is fixed at 100 + 92 -
    // 80 = 112 and the field may reach 92. When the text already fits, the box keeps its size.
    const int needed = field->sizeHint().width();
    if (needed > field->maximumWidth()) {
        if (QWidget* box = field->parentWidget()) {
            const int grown = box->minimumWidth() + needed - field->maximumWidth();
            box->setMinimumWidth(grown);
            box->setMaximumWidth(grown);
        }
        field->setMaximumWidth(needed);
    }
    // Set in both cases, so that a tight layout cannot squeeze the field below its text.
    field->setMinimumWidth(needed);
}

}  // namespace

TopToolBar::TopToolBar(Document& document, QWidget* parent)
    : QWidget(parent), document_(document), form_(std::make_unique<TopToolBarForm>()) {
    // The widgets must exist before the presenter is wired up, since its handlers call back into
    // methods that use form_ without a check.
    form_->Setup(this);
    presenter_ = std::make_unique<TopBarPresenter>(this, document_);
    presenter_->InitSn();
    form_->tool_container->installEventFilter(this);
}

TopToolBar::~TopToolBar() {
    // These are the widgets that the constructor and InitView install the filter on; a newly
    // filtered field has to be added here too. If InitView never ran, removing a filter that was
    // not installed does nothing.
    for (QObject* o : std::initializer_list<QObject*>{form_->tool_container, form_->time_control_, form_->beat_control,
                                                     form_->bpm_edit, form_->beat_edit, form_->tone_edit}) {
        o->removeEventFilter(this);
    }
    // Before the children go: their focus-out events would commit into a half-destroyed bar.
    presenter_.reset();
}

// Call once, after the constructor: a second call would add every shortcut and connection again,
// and one click would then act twice.
void TopToolBar::InitView() {
    TopToolBarForm& f = *form_;
    AudioControl* transport = Transport();

    // App-wide, so they act from the piano roll, the docks and every other window of the editor.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Holding the key down would otherwise toggle playback over and over.
    space->setAutoRepeat(false);
    space->setContext(Qt::ApplicationShortcut);
    // Going through click() flips the checked state and emits clicked() just as the mouse does. It
    // does nothing while the button is disabled, so the space bar obeys the same lock as the
    // button.
    connect(space, &QShortcut::activated, f.play_or_pause_btn_, &QPushButton::click);

    connect(transport, &AudioControl::ExportAudio, this, &TopToolBar::ExportAudio);
    connect(f.export_btn_, &QCheckBox::clicked, this, &TopToolBar::ExportAudio);
    connect(transport, &AudioControl::ExportMidi, this, &TopToolBar::ExportMidi);
    // setChecked() emits no clicked(), so a dock reporting its own state does not send the
    // show-or-hide request back to it.
    connect(TopBarModuleService::GetInstance(), &TopBarModuleService::SingerDockShowOrHide, f.singer_widget_switch_,
            &QCheckBox::setChecked);
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(AITagControl::GetInstance(), &AITagControl::SnTagPath, this, &TopToolBar::GetAiTagPath);
    connect(bus, &ModelProvider::SnRepGetAiTagInfoFailByNet, this, &TopToolBar::GetAiTagInfoFail);
    connect(bus, &ModelProvider::SnRepGetAiTagInfoSuccessByNet, this, &TopToolBar::GetAiTagInfoSuccess);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoFailByNet, this, &TopToolBar::SlSubmitTagInfoFailByNet);
    connect(bus, &ModelProvider::SnRepSubmitAiTagInfoSuccessByNet, this, &TopToolBar::SlSubmitTagInfoSuccess);

    new ZLToolTiper(f.play_or_pause_btn_, 0, tr("播放/暂停"), tr("空格"));
    new ZLToolTiper(f.stop_btn_, 0, tr("停止"), QString());
    new ZLToolTiper(f.metronome_btn, 0, tr("节拍器"), QString());
    new ZLToolTiper(f.loop_btn_, 0, tr("循环"), QString());
    new ZLToolTiper(f.record_midi_btn_, 0, tr("录制MIDI"), QStringLiteral("0"));
    new ZLToolTiper(f.material_btn, 0, tr("素材库"), QString());

    Document* document = &document_;
    // Both start disabled and from then on follow the document's signals.
    f.undo_btn_->setEnabled(false);
    f.redo_btn_->setEnabled(false);
    connect(f.undo_btn_, &QPushButton::clicked, document, &Document::Undo);
    connect(f.redo_btn_, &QPushButton::clicked, document, &Document::Redo);
    connect(document, &Document::CanUndoChanged, this, &TopToolBar::SlUndoStateChanged);
    connect(document, &Document::CanRedoChanged, this, &TopToolBar::SlRedoStateChanged);

    connect(f.pushButton, &QPushButton::clicked, this, [this] {
        auto* dialog = new ManualSpeedTestDialog(document_, window());
        dialog->show();
        dialog->RefreshSelectionOption();
    });

    SetUpPositionField(f.time_control_, QStringLiteral("mm:ss:zzz"), QTime(0, 0, 0, 0));
    f.time_control_->installEventFilter(this);
    // The bar number sits in the millisecond section and the beat in the second section.
    SetUpPositionField(f.beat_control, QStringLiteral("zzz | ss"), QTime(0, 0, 0, 1));
    f.beat_control->installEventFilter(this);

    f.bpm_edit->setContextMenuPolicy(Qt::NoContextMenu);
    auto* bpm_range = new QDoubleValidator(kMinBpm, kMaxBpm, 1, f.bpm_edit);
    // The validator's default notation would also accept exponents such as 1e2.
    bpm_range->setNotation(QDoubleValidator::StandardNotation);
    f.bpm_edit->setValidator(bpm_range);
    // Five characters hold the longest value in range, such as 400.0.
    f.bpm_edit->setMaxLength(5);
    AddEnterUnfocuses(f.bpm_edit);
    f.bpm_edit->installEventFilter(this);
    RefreshBpm();
    f.beat_edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Two places on each side of the slash; RefreshBeat pads one-digit numbers to fit them.
    f.beat_edit->setInputMask(QStringLiteral("##/##"));
    AddEnterUnfocuses(f.beat_edit);
    f.beat_edit->installEventFilter(this);
    // Typing is possible only after the menu's custom entry enables the field; losing the focus
    // disables it again. Clicks still reach the event filter while it is disabled, which is how
    // the menu opens.
    f.beat_edit->setEnabled(false);
    RefreshBeat();
    f.tone_edit->setContextMenuPolicy(Qt::NoContextMenu);
    f.tone_edit->installEventFilter(this);
    RefreshTone();
    // Has to exist before RmsChanged is connected below, because SlMasterLevels uses it unchecked.
    // Adding it to the layout hands it to mixer_level as a child.
    master_fader_ = new VolumeSetWidget(document_, nullptr, nullptr, nullptr);
    f.mixer_level->layout()->addWidget(master_fader_);
    connect(transport, &AudioControl::RmsChanged, this, &TopToolBar::SlMasterLevels);

    auto* zero = new QShortcut(QKeySequence(Qt::Key_0), this);
    zero->setContext(Qt::ApplicationShortcut);
    zero->setAutoRepeat(false);
    // Count-in ticks flip the button to make it blink, so it is first set to the real recording
    // state. The click then toggles from there, whatever the blink had left.
    connect(zero, &QShortcut::activated, this, [this] {
        form_->record_midi_btn_->setChecked(Transport()->IsMidiRecording());
        form_->record_midi_btn_->click();
    });
    connect(f.record_midi_btn_, &QPushButton::clicked, this, &TopToolBar::OnRecordMidiClicked);
    // The lambda turns the enum into the int that OnMidiRecordStatus takes.
    connect(transport, &AudioControl::MidiRecordStatus, this,
            [this](AudioControl::MidiRecordType status) { OnMidiRecordStatus(status); });
    connect(transport, &AudioControl::MidiControl, this, &TopToolBar::OnMidiControl);

    if (!SingerList::GetInstance()->HasRapSinger()) {
        f.material_btn->hide();
    }
    // As with the singer switch, only a user's click sends the request below; the dock's own
    // report just updates the button.
    connect(TopBarModuleService::GetInstance(), &TopBarModuleService::MaterialDockShowOrHide, f.material_btn,
            &QPushButton::setChecked);
    connect(f.material_btn, &QPushButton::clicked, this, [this] {
        emit CreateModuleService::GetInstance()->SnShowOrHideMaterialDock(form_->material_btn->isChecked());
    });
}

// Takes the loop state from the work; without a work the button is unchecked.
void TopToolBar::InitData() {
    const auto work = document_.work();
    form_->loop_btn_->setChecked(work && work->is_loop());
}

// ==== Position and song fields

void TopToolBar::RefreshTime() {
    // Reads one position twice, in seconds for the time field and in ticks for the bar/beat field.
    // 3675.25 s splits into 1 h, 1 min, 15 s and 250 ms and shows as 01:15:250, as the format
    // leaves out the hour.
    const double s = Transport()->GetPos();
    const int t = Transport()->GetPosTick();
    const int h = static_cast<int>(std::trunc(s / 3600));
    const int m = static_cast<int>(std::trunc((s - 3600.0 * h) / 60));
    const int sec = static_cast<int>(std::trunc(s - 3600.0 * h - 60.0 * m));
    // Taken from the whole position rather than from the remainder after the seconds: 3675250 %
    // 1000 = 250.
    const int ms = static_cast<int>(static_cast<long long>(std::trunc(1000 * s)) % 1000);
    form_->time_control_->setTime(QTime(h, m, sec, ms));

    if (const auto work = document_.work()) {
        const auto sig = work->GetBeatByTick(t);
        if (sig) {
            // Counts from the start of the signature in force, since bar lengths may differ before
            // it. With start 0, pos() 0, 1920 ticks a bar and 480 a beat, tick 5000 gives bars =
            // 2, bar number 3 and beat (5000 - 3840) / 480 = 2, shown as 003 | 02. Bars count from
            // one, beats from zero.
            const int start = work->GetBeatStartTick(sig);
            // The lower bound of 1 keeps the divisions below from dividing by zero.
            const int bar_len = std::max(1, work->GetBarTicks(sig));
            const int beat_len = std::max(1, work->GetTicksPerBeat(sig));
            const int bars = (t - start) / bar_len;
            const int bar_no = sig->pos() + bars + 1;
            const int beat_no = (t - start - bars * bar_len) / beat_len;
            form_->beat_control->setTime(QTime(0, 0, beat_no, bar_no));
        }
    }
    // The new position may lie under another key, time signature or tempo, so the song fields are
    // read again on every move.
    RefreshTone();
    RefreshBeat();
    RefreshBpm();
}

void TopToolBar::RefreshPlayState() {
    const bool playing = Transport()->IsPlaying();
    // Playback also ends by itself, at the song's end.
    form_->play_or_pause_btn_->setChecked(playing);
    // Position fields are locked during playback, when RefreshTime keeps overwriting them.
    form_->time_control_->setEnabled(!playing);
    form_->beat_control->setEnabled(!playing);
    form_->bpm_edit->setEnabled(!playing);
    const auto work = document_.work();
    form_->loop_btn_->setChecked(work && work->is_loop());
}

// Shows the tempo at the play position; with no work or no tempo there, the old text stays.
void TopToolBar::RefreshBpm() {
    const auto work = document_.work();
    const auto tempo = work ? work->GetTempoByTick(Transport()->GetPosTick()) : nullptr;
    if (!tempo) {
        return;
    }
    form_->bpm_edit->setText(QString::number(tempo->bpm(), 'f', 1));
    // CommitBpm changes tempo 0, which is sure to be the one shown only when the work has a single
    // tempo. With more, the field is disabled and a click on it brings up a hint instead.
    form_->bpm_edit->setEnabled(work->GetTempoCount() == 1);
}

void TopToolBar::RefreshBeat() {
    const auto work = document_.work();
    const auto sig = work ? work->GetBeatByTick(Transport()->GetPosTick()) : nullptr;
    if (!sig) {
        return;
    }
    QString n = QString::number(sig->numerator());
    QString d = QString::number(sig->denominator());
    // Fills the input mask's two places per side, the numerator on the left and the denominator on
    // the right: 4 and 4 become " 4/4 ", while 12 and 8 become "12/8 ".
    if (n.size() == 1) {
        n.prepend(QLatin1Char(' '));
    }
    if (d.size() == 1) {
        d.append(QLatin1Char(' '));
    }
    form_->beat_edit->setText(n + QLatin1Char('/') + d);
}

void TopToolBar::RefreshTone() {
    const auto work = document_.work();
    const auto tone = work ? work->GetToneByTick(Transport()->GetPosTick()) : nullptr;
    if (tone) {
        form_->tone_edit->setText(tone->tone());
    }
}

void TopToolBar::CommitTimeControl() {
    // The hour counts although the field does not show it, because RefreshTime stores it in the
    // value. 00:01:15.250 gives 60 + 15 + 0.25 = 75.25 seconds.
    const QTime time = form_->time_control_->time();
    const double seconds = 3600.0 * time.hour() + 60.0 * time.minute() + time.second() + time.msec() / 1000.0;
    Transport()->Seek(seconds, false);
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << " time control seek pos: " << seconds;
}

// Reverses RefreshTime's split: 003 | 02 becomes bar index 2 and beat 2. With 1920-tick bars from
// tick 0 and 480-tick beats, that is 3840 + 960 = tick 4800, which is converted to seconds for the
// seek.
void TopToolBar::CommitBeatControl() {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    const QTime time = form_->beat_control->time();
    // Bar 000 is not a bar: read it as the first one.
    const int bar = std::max(0, time.msec() - 1);
    const int start = work->GetBarStartTick(bar);
    const auto sig = work->GetBeatByTick(start);
    // A beat past the bar's end runs on into the next bar: 003 | 05 gives 3840 + 2400 = 6240, the
    // second beat of bar 4.
    const int tick = start + work->GetTicksPerBeat(sig) * time.second();
    const double seconds = work->TickToSecond(tick);
    Transport()->Seek(seconds, false);
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << " beat control seek pos: " << seconds;
}

// Taking the focus away is what commits: the focus-out event reaches eventFilter before
// clearFocus() returns. The tone field is left out because its value comes from a menu.
void TopToolBar::ClearEditFocus() {
    for (QWidget* field : std::initializer_list<QWidget*>{form_->bpm_edit, form_->time_control_, form_->beat_control,
                                                         form_->beat_edit}) {
        if (field->hasFocus()) {
            field->clearFocus();
        }
    }
}

// Watches the fields and their container. It acts alongside the widgets and passes the result of
// the base class on, so the events still reach them.
bool TopToolBar::eventFilter(QObject* watched, QEvent* event) {
    const TopToolBarForm& f = *form_;
    if (event->type() == QEvent::FocusOut) {
        if (watched == f.time_control_) {
            CommitTimeControl();
        } else if (watched == f.beat_control) {
            CommitBeatControl();
        } else if (watched == f.bpm_edit) {
            CommitBpm();
        } else if (watched == f.beat_edit) {
            SetBeat(f.beat_edit->text());
            // Ends the custom entry that ShowBeatMenu opened; the next click offers the menu
            // again.
            f.beat_edit->setEnabled(false);
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == f.tool_container) {
        // A press on the bare container moves no focus by itself, so the field being edited is
        // committed here.
        ClearEditFocus();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // An event filter sees mouse events even for a disabled widget, which lets the locked
        // field explain why it cannot be edited.
        if (watched == f.bpm_edit && !f.bpm_edit->isEnabled()) {
            ShowToast(tr("当前有多个曲速，请在曲速轨道进行修改"), ZLToast::kInfo);
        } else if (watched == f.beat_edit) {
            ShowBeatMenu();
        } else if (watched == f.tone_edit) {
            ShowToneMenu();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ==== Song fields and master fader

void TopToolBar::CommitBpm() {
    const auto work = document_.work();
    if (!work || work->GetTempoCount() == 0) {
        return;
    }
    // The validator lets unfinished text stand while the user types, so the range is enforced
    // here: 500 becomes 400, and an empty field reads as 0 and becomes 30.
    const double value = std::clamp(form_->bpm_edit->text().toDouble(), kMinBpm, kMaxBpm);
    // Compared as the work stores it: "120.1" read back as a double never equals the stored
    // float, and every focus loss of an untouched field would push an edit.
    const float bpm = static_cast<float>(value);
    if (bpm == work->GetTempo(0)->bpm()) {
        RefreshBpm();  // a clamped entry shows the tempo it came to
        return;
    }
    PushSongListEdit(document_, &SongTempoEditCommand::RecordTempos, [&] { work->ModifyTempo(0, bpm); });
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "set cur bpm: " << value;
}

// Takes text such as "6/8" from the menu or from the field. Missing or unreadable parts read as 0,
// so an empty text ends up as 1/4 and "40/3" as 32/4.
void TopToolBar::SetBeat(QString text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    int n = parts.value(0).trimmed().toInt();
    int d = parts.value(1).trimmed().toInt();
    n = std::clamp(n, 1, 32);
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) {
        d = 4;
        ShowToast(tr("只支持1、2、4、8、16哦~"), ZLToast::kSuccess);  // a correction: the edit applies with 4
    }
    const auto work = document_.work();
    const auto first = work && work->GetBeatCount() > 0 ? work->GetBeat(0) : nullptr;
    // An unchanged signature pushes nothing, which keeps empty steps off the undo stack when the
    // field merely loses focus.
    if (first && (n != first->numerator() || d != first->denominator())) {
        PushSongListEdit(document_, &SongBeatEditCommand::RecordBeats, [&] { work->ModifyBeat(0, n, d); });
    }
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << " beat edit x: " << n << " y: " << d;
}

// Offers the menu only for a work with exactly one time signature, since SetBeat edits entry 0.
void TopToolBar::ShowBeatMenu() {
    const auto work = document_.work();
    if (!work || work->GetBeatCount() != 1) {
        ShowToast(tr("当前有多个拍号，请在拍号轨道进行修改"), ZLToast::kInfo);
        return;
    }
    auto* menu = new MenuSetBeat(this, QString(), work.get());
    connect(menu, &MenuSetBeat::SelectBeat, this, &TopToolBar::SetBeat);
    connect(menu, &MenuSetBeat::StartCustom, this, [this] {
        // Enabled first, because a disabled widget cannot take the focus. The focus loss that
        // follows the typing commits it through eventFilter.
        form_->beat_edit->setEnabled(true);
        form_->beat_edit->setFocus(Qt::OtherFocusReason);
    });
    menu->move(QCursor::pos());
    menu->show();
}

void TopToolBar::ShowToneMenu() {
    const auto work = document_.work();
    if (!work || work->GetToneCount() != 1) {
        ShowToast(tr("当前有多个调号，请在调号轨道进行修改"), ZLToast::kInfo);
        return;
    }
    auto* menu = new MenuSetTone(this, QString(), work.get());
    // Holding the shared pointer keeps the work alive for as long as the connection exists.
    connect(menu, &MenuSetTone::SetTone, this, [this, work](const QString& key) { SetFirstTone(work, key); });
    menu->exec(QCursor::pos());
}

// Changes the first key signature; choosing the key already in force at tick 0 leaves the undo
// stack alone.
void TopToolBar::SetFirstTone(const std::shared_ptr<Work>& work, const QString& key) {
    const auto current = work->GetToneByTick(0);
    if (current && current->tone() == key) {
        return;
    }
    PushSongListEdit(document_, &SongToneEditCommand::RecordTones, [&] { work->ModifyTone(0, key); });
}

void TopToolBar::SlMasterLevels(int node, float left, float right) {
    // Looked up on the first level report and asked for again until the id is non-negative; after
    // that the stored id is used.
    if (master_node_id_ < 0) {
        master_node_id_ = AudioBridge::GetInstance()->GetMasterNodeId();
    }
    // Reports for other nodes are dropped, as this fader shows the master alone.
    if (node == master_node_id_) {
        master_fader_->SetLevels(left, right);
    }
}

// ==== Transport

void TopToolBar::on_play_or_pause_btn__clicked(bool checked) { ChangePlayStatus(checked); }

// Clearing the focus comes first: it commits a position still being typed, so GetPos() is read
// after that seek and playback begins where the user asked.
void TopToolBar::ChangePlayStatus(bool play) {
    ClearEditFocus();
    AudioControl* transport = Transport();
    if (play) {
        const auto work = document_.work();
        // A work with is_last_play() set resumes from the remembered position, any other from the
        // current one.
        const double pos = work && work->is_last_play() ? transport->GetLastPlayPos() : transport->GetPos();
        transport->Seek(pos, false);
        transport->Play();
    } else {
        // Withdraws the waiting state that CheckStartPlay or CheckCanPlay may have announced. Once
        // IsPlaying() is false both return early, so neither would clear it later.
        emit transport->SetRenderStatus(false);
        transport->StopPlayback();
        transport->SetPlaying(false);
    }
}

void TopToolBar::on_stop_btn__clicked() {
    ClearEditFocus();
    // Paused, Stop still takes the play position back to the start.
    if (Transport()->IsPlaying()) {
        // Clicking the button runs the same pause path as the user would and unchecks it on the
        // way.
        form_->play_or_pause_btn_->click();
    }
    Transport()->Stop();
}

void TopToolBar::on_loop_btn__clicked(bool checked) {
    ClearEditFocus();
    Transport()->SetLoopEnabled(checked);
}

void TopToolBar::on_metronome_btn_clicked(bool checked) {
    ClearEditFocus();
    if (checked) {
        Transport()->StartMetronome();
    } else {
        Transport()->StopMetronome();
    }
}

// The click toggles, hence the test: without it, a call during playback would pause. While
// RefreshVSTStatus has the button disabled, the click has no effect.
void TopToolBar::ForcePlay() {
    if (!Transport()->IsPlaying()) {
        form_->play_or_pause_btn_->click();
    }
}

void TopToolBar::ForcePause() {
    if (Transport()->IsPlaying()) {
        form_->play_or_pause_btn_->click();
    }
}

// First decision after Play: start the engine if the audio at the position is ready, else announce
// the wait, which CheckCanPlay ends later. MIDI recording does not wait for rendering and is left
// alone.
void TopToolBar::CheckStartPlay() {
    AudioControl* transport = Transport();
    if (transport->IsMidiRecording() || !transport->IsPlaying()) {
        return;
    }
    if (transport->IsRenderedAtPos()) {
        transport->StartPlayback();
    } else {
        emit transport->SetRenderStatus(true);
    }
}

void TopToolBar::CheckCanPlay() {
    AudioControl* transport = Transport();
    if (transport->IsMidiRecording() || !transport->IsPlaying()) {
        return;
    }
    // IsPlaying() says that playback is wanted, IsEnginePlaying() that sound is running. Only a
    // mismatch with the rendered state acts: running into an unrendered stretch stops the engine
    // and announces the wait, and a finished fragment starts it again. When the two agree nothing
    // is sent, which matters because this runs on every position change.
    const bool rendered = transport->IsRenderedAtPos();
    const bool running = transport->IsEnginePlaying();
    if (rendered && !running) {
        transport->StartPlayback();
        emit transport->SetRenderStatus(false);
    } else if (!rendered && running) {
        transport->StopPlayback();
        emit transport->SetRenderStatus(true);
    }
}

// Without a host, the four buttons are simply enabled again. With one, looping and MIDI recording
// are off, and play and stop are usable only while the host is stopped.
void TopToolBar::RefreshVSTStatus(bool follow) {
    const TopToolBarForm& f = *form_;
    AudioControl* transport = Transport();
    if (!transport->IsDawConnected()) {
        for (QPushButton* b : {f.play_or_pause_btn_, f.stop_btn_, f.record_midi_btn_, f.loop_btn_}) {
            b->setEnabled(true);
        }
        return;
    }
    // Turned off in the transport as well as on the button, since setChecked() below does not call
    // the click handler.
    transport->SetLoopEnabled(false);
    f.loop_btn_->setChecked(false);
    f.record_midi_btn_->setEnabled(false);
    f.loop_btn_->setEnabled(false);
    const bool host_playing = transport->IsDawPlaying();
    f.play_or_pause_btn_->setEnabled(!host_playing);
    f.stop_btn_->setEnabled(!host_playing);
    if (follow) {
        // The button must show the host's state too: left unchecked while playing, the next
        // click after the host stops would start playback again instead of pausing.
        f.play_or_pause_btn_->setChecked(host_playing);
        // Called directly because setChecked() emits no clicked().
        ChangePlayStatus(host_playing);
    }
}

// ==== MIDI recording

void TopToolBar::OnRecordMidiClicked() {
    AudioControl* transport = Transport();
    // A target track is needed only to start; stopping must work whatever is selected.
    if (!transport->IsMidiRecording() && !transport->SelectRecordTarget()) {
        ShowToast(tr("未选择有效录制轨道"), 1);
        // The click has already checked the button, so a refused start has to undo that.
        form_->record_midi_btn_->setChecked(false);
        return;
    }
    transport->ToggleMidiRecord();
    // Read again after the toggle: if recording is now off, the playback that went with it is
    // paused too.
    if (!transport->IsMidiRecording()) {
        ForcePause();
    }
}

void TopToolBar::OnMidiRecordStatus(int status) {
    QPushButton* record = form_->record_midi_btn_;
    switch (status) {
    case AudioControl::kCountInStarted:
    case AudioControl::kRecordStarted:
        // Either status may come first. After a count-in, playback is already running when
        // recording starts, and a second click would pause it.
        if (!Transport()->IsPlaying()) {
            form_->play_or_pause_btn_->click();
        }
        if (status == AudioControl::kRecordStarted) {
            // Settles the button after the count-in, whose ticks may have left it in either state.
            record->setChecked(true);
        }
        break;
    case AudioControl::kCountInTick:
        // Flips on each tick, so the button blinks through the count-in.
        record->setChecked(!record->isChecked());
        break;
    case AudioControl::kRecordStopped:
        record->setChecked(false);
        break;
    default:
        break;
    }
}

// Codes act through the buttons, so they follow the same paths as the mouse. Those that start or
// end something check the state first, since a click toggles: code 2 during playback is ignored.
// Code 1 needs no check, because Stop also acts when paused. Unlisted codes do nothing.
void TopToolBar::OnMidiControl(int code) {
    const TopToolBarForm& f = *form_;
    const bool playing = Transport()->IsPlaying();
    const bool recording = Transport()->IsMidiRecording();
    switch (code) {
    case 1:
        f.stop_btn_->click();
        break;
    case 2:
        if (!playing) {
            f.play_or_pause_btn_->click();
        }
        break;
    case 9:
        if (playing) {
            f.play_or_pause_btn_->click();
        }
        break;
    case 6:
        if (!recording) {
            f.record_midi_btn_->click();
        }
        break;
    case 7:
        if (recording) {
            f.record_midi_btn_->click();
        }
        break;
    default:
        break;
    }
}

// ==== Undo, docks and guide

void TopToolBar::SlUndoStateChanged(bool can_undo) { form_->undo_btn_->setEnabled(can_undo); }

void TopToolBar::SlRedoStateChanged(bool can_redo) { form_->redo_btn_->setEnabled(can_redo); }

void TopToolBar::on_singer_widget_switch__clicked() {
    emit CreateModuleService::GetInstance()->SnShowOrHideSingerDock(form_->singer_widget_switch_->isChecked());
}

// This signal also comes when code changes the switch, so a field being edited is committed then
// too.
void TopToolBar::on_singer_widget_switch__stateChanged(int /*state*/) { ClearEditFocus(); }

// Gives a widget's rectangle in the bar's coordinates, moved by dx and dy and enlarged by dw and
// dh. For a 32 x 32 play button at (100, 10), GetPlayButtonRect gives (95, 30) and 42 x 37: 5 to
// the left and 10 wider leaves 5 on either side.
QRect TopToolBar::GuideRect(const QWidget* w, int dx, int dy, int dw, int dh) const {
    const QPoint p = w->mapTo(this, QPoint(0, 0));
    return QRect(p.x() + dx, p.y() + dy, w->width() + dw, w->height() + dh);
}

QRect TopToolBar::GetPlayAreaRect() const { return GuideRect(form_->tool_center_wdiget_, 0, 22, 10, 0); }

QRect TopToolBar::GetSongInfoRect() const { return GuideRect(form_->info_container, 5, 22, 5, 0); }

QRect TopToolBar::GetPlayButtonRect() const { return GuideRect(form_->play_or_pause_btn_, -5, 20, 10, 5); }

// ==== Exports

void TopToolBar::ExportAudio() {
    // Must be set before the request: GetAiTagInfoSuccess reads it, once the replies are in, to
    // choose between the audio dialog and the MIDI submission.
    is_export_audio_ = true;
    ForcePause();
    Transport()->InterruptRendering();
    AITagControl::GetInstance()->RequestTagPath();
    ShowLoading();
}

void TopToolBar::ExportMidi() {
    is_export_audio_ = false;
    ForcePause();
    Transport()->InterruptRendering();
    // Tested before anything is requested, so an empty song ends here with no loading state to
    // take down.
    if (!HasExportableNotes(document_)) {
        ZLToast::GetInstance()->ShowToast(1, tr("未找到有效数据"));
        return;
    }
    AITagControl::GetInstance()->RequestTagPath();
    ShowLoading();
}

void TopToolBar::GetAiTagPath(QString path) {
    // The parameter is moved from, which is why the log line below reads the member.
    ai_tag_path_ = std::move(path);
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "ai tag final result: " << ai_tag_path_;
    emit ModelProvider::GetInstance()->SnReqGetAiTagInfo();
}

void TopToolBar::GetAiTagInfoFail(QString error) {
    // Both tag info replies end the loading state that ExportAudio or ExportMidi began.
    HideLoading();
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export get ai tag info fail: " << error;
    ZLToast::GetInstance()->ShowToast(3, tr("获取导出ID失败，导出功能需要请求网络，请检查网络连接"));
}

void TopToolBar::GetAiTagInfoSuccess(QString id, QString label) {
    // Kept for ExportMidiFile, which runs only after the submission has succeeded and the user has
    // chosen a file.
    aigc_text_ = label;
    HideLoading();
    if (is_export_audio_) {
        auto* dialog = new ExportAudioSettingDialog(document_, ai_tag_path_, id, label, this);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        return;
    }
    // A MIDI export submits the lyrics first; its dialog opens from SlSubmitTagInfoSuccess, so a
    // failed submission writes no file.
    emit ModelProvider::GetInstance()->SnReqSubmitAiTagInfo(id, false, CollectWorkLyricText(document_), false);
}

void TopToolBar::SlSubmitTagInfoFailByNet(QString error, bool export_audio) {
    // Replies flagged as an audio export are not for the MIDI path and are passed over here and in
    // the success handler.
    if (export_audio) {
        return;
    }
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export mid submit ai tag info fail: " << error;
    ZLToast::GetInstance()->ShowToast(3, tr("出信息提交失败，请检查网络情况"));
}

void TopToolBar::SlSubmitTagInfoSuccess(QString result, bool export_audio) {
    if (export_audio) {
        return;
    }
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "export mid submit ai tag info success: " << result;
    auto* dialog = new ExportMidiDialog(nullptr);
    // Connected before exec(), which does not return until the dialog closes.
    connect(dialog, &ExportMidiDialog::postSettingResult, this, &TopToolBar::ExportMidiFile);
    dialog->exec();
}

void TopToolBar::ExportMidiFile(QString file_name, QString save_path) {
    const QString path = save_path + QDir::separator() + file_name + QStringLiteral(".mid");
    // Wraps the stored label as the value of an AIGC key: a label {"a":1} becomes
    // {"AIGC":{"a":1}}. The label must therefore be valid JSON by itself for the result to be
    // valid.
    aigc_text_ = QStringLiteral("{\"AIGC\":") + aigc_text_ + QStringLiteral("}");
    if (ExportWorkToMidi(document_, path, aigc_text_)) {
        ZLToast::GetInstance()->ShowToast(2, tr("导出成功"));
    } else {
        ZLToast::GetInstance()->ShowToast(3, tr("导出失败"));
    }
}

}  // namespace zerlin
