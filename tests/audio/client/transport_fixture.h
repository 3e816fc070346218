#pragma once
// An engine on the null device (created, not started: nothing plays unless a test fires the
// hooks itself), a bus without providers, and a current work built in code.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <vector>

#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

/// 4/4 at 120 beats per minute (960 ticks a second), `seconds` long.
inline std::shared_ptr<Work> MakeWork(double seconds) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, "-");
    work->set_duration(static_cast<int>(seconds * 960));
    return work;
}

class TransportTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        requests_ = std::make_unique<QSignalSpy>(ModelProvider::GetInstance(),
                                                 &ModelProvider::SnReqRenderingByWorkRendering);
    }
    void TearDown() override {
        requests_.reset();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    AudioControl* control() { return AudioControl::GetInstance(); }
    void Open(const std::shared_ptr<Work>& work) { UserWorkCenter::GetInstance()->SetCurrentWork(1, work); }

    /// The requests sent since the last call.
    std::vector<WorkRenderingRequestEvent> TakeRequests() {
        std::vector<WorkRenderingRequestEvent> out;
        for (const auto& args : *requests_) {
            out.push_back(args.at(0).value<WorkRenderingRequestEvent>());
        }
        requests_->clear();
        return out;
    }

    static void Answer(int type) {
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(WorkRenderingResponseEvent(type));
    }

    std::unique_ptr<QSignalSpy> requests_;
};

}  // namespace zerlin::test
