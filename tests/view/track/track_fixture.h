#pragma once
// An arrangement (state, view and scene) over a small open work: 4/4 at 120 BPM, snapping on (to
// the beat in this view); track 0 "voice" (singing, pattern A at 1920..9600), track 1 "backing" (audio, one clip),
// track 2 "rap" (singing, rap, no pattern). The undo presenter is on the bus; the engine runs on
// the null device. The state records the import calls that the import work will carry out, and
// counts the pattern menus asked for; with `record` off the calls go to the real imports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QUndoStack>

#include <memory>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "audio/support/engine_fixture.h"
#include "audio/voice_outlines.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/editor_fixture.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/undo/undo_presenter.h"
#include "view/widget/zl_toast.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

class RecordingImportState : public TrackState {
public:
    using TrackState::TrackState;
    QStringList imports;
    int pattern_menus = 0;
    bool record = true;

    void ShowPatternMenu() override {
        if (!record) {
            return TrackState::ShowPatternMenu();
        }
        ++pattern_menus;
    }
    void ImportAudioForFileSelectDialog(std::shared_ptr<AudioTrack> track, int tick) override {
        if (!record) {
            return TrackState::ImportAudioForFileSelectDialog(std::move(track), tick);
        }
        imports << QStringLiteral("audio dialog %1 %2").arg(track ? track->name() : QStringLiteral("-")).arg(tick);
    }
    void HandleAudioImport(QString path, std::shared_ptr<AudioTrack> track, int tick, bool material,
                           float bpm) override {
        if (!record) {
            return TrackState::HandleAudioImport(std::move(path), std::move(track), tick, material, bpm);
        }
        imports << QStringLiteral("audio %1 %2 %3 %4 %5")
                       .arg(QFileInfo(path).fileName(), track ? track->name() : QStringLiteral("-"))
                       .arg(tick)
                       .arg(material)
                       .arg(bpm);
    }
    void ImportMidiForFileSelectDialog(std::shared_ptr<SingTrack> track, int tick) override {
        if (!record) {
            return TrackState::ImportMidiForFileSelectDialog(std::move(track), tick);
        }
        imports << QStringLiteral("midi dialog %1 %2").arg(track ? track->name() : QStringLiteral("-")).arg(tick);
    }
    void HandleMidiImport(QString path, std::shared_ptr<SingTrack> track, int tick, bool material,
                          QString title) override {
        if (!record) {
            return TrackState::HandleMidiImport(std::move(path), std::move(track), tick, material, std::move(title));
        }
        imports << QStringLiteral("midi %1 %2 %3 %4 %5")
                       .arg(QFileInfo(path).fileName(), track ? track->name() : QStringLiteral("-"))
                       .arg(tick)
                       .arg(material)
                       .arg(title);
    }
};

class TrackFixture : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Left over from a program's earlier tests, they would follow a bus that is gone.
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        work = OpenFixtureWork(1920 * 10);
        voice = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        voice->set_name(QStringLiteral("voice"));
        work->AddTrack(voice);
        pattern_a = std::make_shared<SingPattern>(QStringLiteral("A"), 1920, 7680, 0, 7680);
        voice->AddPattern(pattern_a);
        backing = std::make_shared<AudioTrack>();
        backing->set_name(QStringLiteral("backing"));
        work->AddTrack(backing);
        clip = std::make_shared<AudioPattern>(QStringLiteral("/tmp/none.wav"), QStringLiteral("clip"), 0, 1920, 0,
                                              1920);
        clip->set_real_dur_seconds(1.0);
        clip->set_play_dur_seconds(1.0);
        backing->AddPattern(clip);
        rap = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-r"));
        rap->set_name(QStringLiteral("rap"));
        rap->set_is_rap_track(true);
        work->AddTrack(rap);

        presenter = std::make_unique<UndoPresenter>(nullptr, *CurrentDocument());
        presenter->InitSn();
        state = std::make_unique<RecordingImportState>(*CurrentDocument());
        view = std::make_unique<TrackWidget>(state.get(), nullptr);
        view->resize(1000, 600);
        view->show();
        ZLGraphicsWidget::SendResizeEvent(view.get());
        state->SyncAllTrackToScene(true);
    }

    void TearDown() override {
        view.reset();
        state.reset();
        presenter.reset();
        Singleton<ZLToast>::DestroyInstance();
        Singleton<ZLClipBoard>::DestroyInstance();
        Singleton<AudioBridge>::DestroyInstance();
        // They follow the bus, which goes below.
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        // The bus drops its providers unreleased: release any a test started (they delete
        // themselves) before the bus goes, or they outlive it unowned.
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// Fills the work with audio tracks up to `count` tracks, without commands.
    void FillTracksTo(int count) {
        while (work->GetTrackCount() < count) {
            work->AddTrack(std::make_shared<AudioTrack>());
        }
    }
    TrackScene* scene() const { return view->GetScene(); }
    QUndoStack* stack() const { return CurrentDocument()->stack(); }
    /// Scene point in the middle of `row` at `tick` (a multiple of 10 lands on it at factor 1).
    static QPointF SceneAt(int tick, int row) { return {tick * 0.1 + 0.01, row * 76.0 + 38.0}; }
    QPoint ViewAt(int tick, int row) const { return view->mapFromScene(SceneAt(tick, row)); }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> voice;
    std::shared_ptr<SingPattern> pattern_a;
    std::shared_ptr<AudioTrack> backing;
    std::shared_ptr<AudioPattern> clip;
    std::shared_ptr<SingTrack> rap;
    std::unique_ptr<UndoPresenter> presenter;
    std::unique_ptr<RecordingImportState> state;
    std::unique_ptr<TrackWidget> view;
};

}  // namespace zerlin::test
