#pragma once
// A small open work (one singing track with two patterns, one audio track), the piano-roll and
// arrangement controllers, the undo presenter over the document's history, and the engine on the null
// device with the transport's pause and rendering requests recorded.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QTest>
#include <QStringList>
#include <QUndoStack>

#include <memory>
#include <vector>

#include "audio/ai/ai_singer_pattern.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/nodes/panorama_node.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/piano/piano_state.h"
#include "view/track/track_state.h"
#include "view/undo/undo_presenter.h"
#include "view/undo/undo_widget.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

/// Records the scene calls that the arrangement screen will carry out.
class RecordingTrackState : public TrackState {
public:
    using TrackState::TrackState;
    QStringList calls;

    void SyncTrackToScene(std::shared_ptr<Track> track, bool isDelete) override {
        calls << QStringLiteral("track %1 %2").arg(track->name()).arg(isDelete);
    }
    void SyncPatternToScene(std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern, bool isDelete,
                            bool needSelect) override {
        calls << QStringLiteral("pattern %1/%2 %3 %4").arg(track->name(), pattern->name()).arg(isDelete).arg(needSelect);
    }
    void UpdatePatternGeometry(std::shared_ptr<Pattern> pattern) override {
        calls << QStringLiteral("geometry %1").arg(pattern->name());
    }
};

class UndoFixture : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        QObject::connect(AudioControl::GetInstance(), &AudioControl::ForcePause, &arrangement,
                         [this] { transport_log.push_back(QStringLiteral("pause")); });
        QObject::connect(ModelProvider::GetInstance(), &ModelProvider::SnReqRenderingByWorkRendering, &arrangement,
                         [this](const WorkRenderingRequestEvent& request) {
                             transport_log.push_back(
                                 QStringLiteral("request %1 %2")
                                     .arg(request.type())
                                     .arg(request.params().value(WorkRenderingRequestEvent::kErrorCode).toString()));
                         });
        work = std::make_shared<Work>();
        work->AddTempo(0, 120.0f);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C大调"));

        sing_track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        sing_track->set_name(QStringLiteral("voice"));
        work->AddTrack(sing_track);
        pattern_a = std::make_shared<SingPattern>(QStringLiteral("A"), 0, 1920, 0, 1920);
        pattern_b = std::make_shared<SingPattern>(QStringLiteral("B"), 3840, 1920, 3840, 1920);
        sing_track->AddPattern(pattern_a);
        sing_track->AddPattern(pattern_b);
        for (int start : {0, 960}) {
            auto note = std::make_shared<Note>(start, 480, 60);
            note->set_lyric(QStringLiteral("la"));
            pattern_a->AddNote(note);
        }

        audio_track = std::make_shared<AudioTrack>();
        audio_track->set_name(QStringLiteral("backing"));
        work->AddTrack(audio_track);
        audio_pattern = std::make_shared<AudioPattern>(QStringLiteral("/tmp/none.wav"), QStringLiteral("clip"), 0,
                                                       1920, 0, 1920);
        audio_track->AddPattern(audio_pattern);
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);

        piano.SetScene(&piano_scene);
        piano.SwitchPattern(sing_track, pattern_a);
        arrangement.SetScene(&arrangement_scene);
        presenter = std::make_unique<UndoPresenter>(nullptr, *CurrentDocument());
        presenter->InitSn();
    }

    void TearDown() override {
        presenter.reset();
        Singleton<AudioBridge>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// Makes the transport refuse edits, as while a parameter request waits for its reply.
    static void BlockEdits() { AudioControl::GetInstance()->RequestParams(false); }
    static void Answer(int type) {
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(WorkRenderingResponseEvent(type));
    }

    /// Gives every track and pattern of the work its engine counterpart, as opening the work does.
    void RegisterWithEngine() {
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            AudioBridge::GetInstance()->AddTrack(work->GetTrack(i), false);
        }
    }
    /// The engine's copy of a singing pattern, or null when the engine does not hold it.
    std::shared_ptr<audio::AISingerPattern> EnginePattern(const SingPattern& pattern) const {
        auto* node = audio::test::SingerHead(context, pattern.pattern_id().engine_track_id());
        return node != nullptr ? node->getPattern(pattern.pattern_id().engine_pattern_id()) : nullptr;
    }

    /// The engine's panorama node of a registered track, or null.
    audio::PanoramaNode* Panorama(const Track& track) {
        for (auto* node : context->getGraph().getNodes()) {
            auto* panorama = dynamic_cast<audio::PanoramaNode*>(node->getProcessor());
            if (panorama != nullptr && panorama->getTrackId() == track.engine_track_id()) {
                return panorama;
            }
        }
        return nullptr;
    }
    /// The history dock in place of the bare presenter, shown; its presenter gates the history now.
    std::unique_ptr<UndoWidget> ShowHistory() {
        presenter.reset();
        auto widget = std::make_unique<UndoWidget>(*CurrentDocument());
        widget->InitViews();
        widget->resize(250, 400);
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        return widget;
    }

    void Push(QUndoCommand* command) { CurrentDocument()->Execute(command); }
    void Undo() { CurrentDocument()->Undo(); }
    void Redo() { CurrentDocument()->Redo(); }
    QUndoStack* stack() const { return CurrentDocument()->stack(); }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> sing_track;
    std::shared_ptr<SingPattern> pattern_a;
    std::shared_ptr<SingPattern> pattern_b;
    std::shared_ptr<AudioTrack> audio_track;
    std::shared_ptr<AudioPattern> audio_pattern;
    QGraphicsScene piano_scene;
    PianoState piano{*CurrentDocument()};
    QGraphicsScene arrangement_scene;
    RecordingTrackState arrangement{*CurrentDocument()};
    std::unique_ptr<UndoPresenter> presenter;
    // "pause" for each pause request, "request <type> <error code>" for each rendering request.
    std::vector<QString> transport_log;
};

}  // namespace zerlin::test
