/*
 * Joins the track header column and the track scene in one widget and links them to the rest of
 * the application. Both columns work on one TrackState, and most calls and service signals that
 * arrive here are passed on to it. InitView has to run before InitData and the forwarding methods,
 * because it creates that state. Two tasks are carried out here in full: adding and removing the
 * guide track, and taking in a track made elsewhere.
 */
#include "view/track/track_area.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/audio_bridge.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/track_changed_command.h"
#include "view/theme/palette.h"
#include "view/track/track_presenter.h"
#include "view/track/track_singer_widget.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_toast.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {


// One syllable of the guide pattern. The starts are 360 ticks apart, from 1920 to 3360. The lyric
// is decoded as UTF-8 but the pronunciation as Latin-1, so the latter has to stay plain ASCII.
struct GuideNote {
    int start;
    const char* lyric;
    const char* pronunciation;
};

constexpr GuideNote kGuideNotes[] = {
    {1920, "一", "yi"}, {2280, "二", "er"}, {2640, "三", "san"}, {3000, "四", "si"}, {3360, "五", "wu"}};

}  // namespace

TrackArea::TrackArea(Document& document, QWidget* parent) : QWidget(parent), document_(document) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__TrackArea"));
    }
    resize(400, 300);
    setMinimumSize(0, 30);
    layout_ = new QHBoxLayout(this);
    layout_->setObjectName(QStringLiteral("horizontalLayout"));
    layout_->setSpacing(0);
    layout_->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(tr("TrackArea"));
    presenter_ = std::make_unique<TrackPresenter>(this);
    presenter_->InitSn();
}

// Defined here, where TrackPresenter is a complete type, as the unique_ptr needs that to delete
// it.
TrackArea::~TrackArea() = default;

// The state comes first because both columns are built on it. The layout order, not the order of
// creation, puts the headers on the left and the scene on the right of the separator.
void TrackArea::InitView() {
    state_ = new TrackState(document_, this);
    view_ = new TrackWidget(state_, this);
    header_column_ = new TrackSingerWidget(state_, this);
    layout_->addWidget(header_column_);
    auto* separator = new QWidget(this);
    separator->setFixedWidth(2);
    separator->setStyleSheet(QStringLiteral("background-color:" THEME_BASE ";"));
    layout_->addWidget(separator);
    layout_->addWidget(view_);
}

// Needs the state from InitView and should run once: a second call would connect everything twice,
// and each signal would then be handled twice. The receiver or context object is the state or this
// widget, so the connections end with them although the service lives on.
void TrackArea::InitData() {
    TrackModuleService* service = TrackModuleService::GetInstance();
    connect(service, &TrackModuleService::SnCreatePatternByMidiRecord, state_, &TrackState::CreatePatternByMidiRecord);
    connect(service, &TrackModuleService::SnChangePatternGeometryByMidiRecord, state_,
            &TrackState::ChangePatternGeometryByMidiRecord);
    connect(service, &TrackModuleService::SnTrackSwitchSinger, state_,
            [state = state_](std::shared_ptr<Track> track) { emit state->SnTrackParamsUpdate(std::move(track)); });
    connect(service, &TrackModuleService::SnMaterialImportMidiOrAudio, this, &TrackArea::MaterialImport);
    connect(service, &TrackModuleService::SnMaterialGuideOp, this, &TrackArea::MaterialGuide);
    // The pitch and consonant arrays live only while the signal is delivered.
    connect(service, &TrackModuleService::SnA2MTask, state_, &TrackState::HandleA2MMid, Qt::DirectConnection);
    // The 120 stands where MaterialImport passes its bpm.
    connect(service, &TrackModuleService::SnWaveSplit, state_,
            [state = state_](const QString& path) { state->HandleAudioImport(path, nullptr, 0, false, 120.0f); });
    connect(service, &TrackModuleService::SnSyncTrack, this, &TrackArea::SyncTrack);
    connect(service, &TrackModuleService::SnInsertExampleMark, state_,
            [state = state_] { emit state->SnInsertMark(tr("前奏部分")); });
}

void TrackArea::SyncAllTrackToScene() { state_->SyncAllTrackToScene(true); }

void TrackArea::AddNewSingTrack(bool rap, QString singerId) { state_->AddNewSingTrack(rap, std::move(singerId)); }

void TrackArea::AddNewAudioTrack() { state_->AddNewAudioTrack(); }

void TrackArea::SelectPatternItem(std::shared_ptr<SingPattern> pattern) { state_->SelectPatternItem(std::move(pattern)); }

// The header row of this track answers by clicking its solo button, so this call flips the solo
// and makes an undo step; it does not merely report a change.
void TrackArea::SoloChanged(std::shared_ptr<Track> track) { emit state_->SoloChanged(std::move(track)); }

// The type decides which arguments count: "flow" imports MIDI and uses the title, "beat" imports
// audio and uses the bpm. Any other type is ignored.
void TrackArea::MaterialImport(const QString& path, const QString& type, const QString& title, float bpm) {
    if (type == QStringLiteral("flow")) {
        const auto work = document_.work();
        if (work && work->GetTrackCount() >= TrackState::kMaxTrackCount) {
            ZLToast::GetInstance()->ShowToast(1, tr("超出最大轨道限制"));
            return;
        }
        state_->HandleMidiImport(path, nullptr, 0, true, title);
    } else if (type == QStringLiteral("beat")) {
        state_->HandleAudioImport(path, nullptr, 0, true, bpm);
    }
}

// Start makes a rap track with one pattern and fills it with the guide notes; stop takes that
// track out again through an undo command. The track is remembered only once the notes are in, so
// a start that returns early leaves guide_track_ as it was.
void TrackArea::MaterialGuide(bool start) {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    if (!start) {
        // The guide's track is found where it is now: other tracks may have come or gone since.
        if (guide_track_) {
            const int index = work->GetTrackIndex(guide_track_);
            // The index is -1 if the track has already left the work; then there is nothing to
            // remove and it is only forgotten.
            if (index != -1) {
                auto* command = new TrackChangedCommand(document_, guide_track_, nullptr);
                command->SetChange(true, index);
                document_.Execute(command);
            }
            guide_track_.reset();
        }
        return;
    }
    // Comparing the counts works only if the signal's receiver adds the track before the emit
    // returns, that is, over a direct connection. With 3 tracks before and 4 after, the new one is
    // at index 3.
    const int count_before = work->GetTrackCount();
    emit TrackModuleService::GetInstance()->SnCreateNewSingerTrackByMenu(
        true, QString::fromLatin1(TrackState::kDefaultRapSingerId));
    // At the track limit no track was made; the last track is someone else's.
    if (work->GetTrackCount() == count_before) {
        return;
    }
    const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(work->GetTrackCount() - 1));
    if (!track || track->GetPatternCount() != 1) {
        return;
    }
    const auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0));
    if (!pattern) {
        return;
    }
    {
        // The track is in the work already: the rendering threads read its notes.
        const DocumentLock lock = document_.Lock();
        for (const GuideNote& guide : kGuideNotes) {
            auto note = std::make_shared<Note>(guide.start, kGuideNoteTicks, kGuideNoteKey);
            note->set_lyric(QString::fromUtf8(guide.lyric));
            note->SetPronunciation(QString::fromLatin1(guide.pronunciation));
            pattern->AddNote(note);
        }
        // Both calls come after the last note, so they work on the complete pattern, and under the
        // same lock, so no other thread that takes it sees the notes before they are done. The
        // lock is released before the listeners are told.
        work->CheckPatternNotes(pattern);
        work->UpdatePatternTonics(pattern, true);
    }
    document_.Tell({ModelNotice::What::kNotesSettled, track, pattern});
    emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern);
    emit PianoModuleService::GetInstance()->SwitchPattern(track, pattern);
    guide_track_ = track;
}

// The track joins the work first, because the header list needs its index there: with 5 tracks
// after the call it is 4, the last. The header, the scene and the audio engine follow, and the
// notice goes out once all of them know the track.
void TrackArea::SyncTrack(std::shared_ptr<Track> track) {
    const auto work = document_.work();
    if (!work || !track) {
        return;
    }
    // Within the bounds a work may hold, as every other way a track joins: past them the work
    // would no longer save (nor its backup).
    if (state_->RefuseNewTracks(1) || state_->RefuseTrackContent({track})) {
        return;
    }
    LockedEdit(document_, [&] { work->AddTrack(track); });
    emit state_->AddSingerToList(work->GetTrackCount() - 1, track);
    state_->SyncTrackToScene(track, false);
    AudioBridge::GetInstance()->AddTrack(track, true);
    document_.Tell({ModelNotice::What::kEditedOffHistory, track});  // no command adds it
}

// The rectangle is in the parent's coordinates, or in this widget's own if it has no parent.
// Either one is an ancestor of the button, as mapTo requires. Without a header column the result
// is a null rectangle, which callers have to expect.
QRect TrackArea::GetControlAreaBtnRect() const {
    if (header_column_ == nullptr) {
        return {};
    }
    const QWidget* button = header_column_->control_area_button();
    const QWidget* frame = parentWidget() != nullptr ? parentWidget() : this;
    return QRect(button->mapTo(frame, QPoint(0, 0)), button->size());
}

}  // namespace zerlin
