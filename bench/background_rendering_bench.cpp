// Background rendering in the editing window (offscreen, engine on the null device) against the
// local synthesis stand-in on 127.0.0.1, with the rendering provider and its pool as in the
// running program. The work is one 8-bar phrase (4/4 at 120 BPM, 32 quarter notes of "la").
//
// BM_EditToRenderedPhrase: one note moved by an undo command, until every fragment of the phrase
//   has its audio again, without Play; the time includes the quiet time the editor waits for
//   more edits (BackgroundRendering::kQuietMs). Target: at most 1 s (budget <= 1).
// BM_GuiStallsDuring50Edits: 50 note moves 20 ms apart (a held arrow key), then the rendering
//   they cause, with a 1-ms timer on the GUI thread. Counters: longest_stall_ms, the longest gap
//   between two of its turns (target: at most 16 ms); stalls_over_16ms; singing_requests, the
//   background requests the burst caused (one is expected). On a loaded machine part of a gap is
//   the GUI thread waiting for a core: own_longest_stall_ms and own_stalls_over_16ms leave out that
//   run-queue wait (the kernel's schedstat), keeping the work done and every wait for a lock.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <grpcpp/grpcpp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "audio/background_rendering.h"
#include "audio/render_progress.h"
#include "audio/sdk/audio_sdk.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/note_geometry_command.h"
#include "models/model_provider.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "support/offscreen_frames.h"
#include "synthesis_standin/standin_service.h"
#include "util/pinyin/pinyin.h"
#include "view/main/create_main_window.h"
#include "view/piano/piano_area.h"
#include "view/piano/piano_state.h"
#include "works/bean/ai_singer.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace {

const QString kSinger = QStringLiteral("bench-singer");
constexpr int kTicksPerSecond = 960;
constexpr int kNotes = 32;
constexpr int kNoteTicks = kTicksPerSecond / 2;

class BenchWindow final : public zerlin::CreateMainWindow {
public:
    using CreateMainWindow::CreateMainWindow;

protected:
    void ExitProcess() override {}
};

bool WaitFor(const std::function<bool()>& done, int timeout_ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

/// The stand-in service, the providers pointed at it, and the editing window over the phrase,
/// rendered once. Built on first use and kept for every benchmark.
struct Session {
    QTemporaryDir root;
    zerlin::synthesis_standin::StandinSynthesisService service;
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<zerlin::Work> work = std::make_shared<zerlin::Work>();
    std::shared_ptr<zerlin::SingPattern> phrase;
    std::unique_ptr<BenchWindow> window;
    bool ready = false;

    Session() {
        qputenv("ZERLIN_DATA_ROOT", root.path().toUtf8());
        // Playing silently in real time, as on a machine without a sound card.
        if (!audio::sdk::start()) {
            return;
        }
        int port = 0;
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(&service);
        server = builder.BuildAndStart();
        if (!server || port == 0) {
            return;
        }
        QFile mapping(":/dict/sr_phone2tts.xml");
        QFile phone_set(":/dict/phone_set.xml");
        if (!zerlin::Pinyin::LoadPhoneMapping(&mapping) || !zerlin::Pinyin::LoadPhoneSet(&phone_set) ||
            !zerlin::Pinyin::LoadDictionary()) {
            return;
        }
        auto singer = std::make_shared<zerlin::AISinger>();
        singer->set_id(kSinger);
        singer->set_name(QStringLiteral("歌手"));
        singer->set_font(QStringLiteral("voice"));
        zerlin::SingerList::GetInstance()->Append(singer);

        zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
        bus->InitLocalProvider();
        bus->SetSetting(zerlin::WorkRenderingProvider::kEndpointGroup, zerlin::WorkRenderingProvider::kEndpointKey,
                        QStringLiteral("127.0.0.1:%1").arg(port));
        bool grpc_ready = false;
        QObject receiver;
        QObject::connect(bus, &zerlin::ModelProvider::SnGrpcInitSuccess, &receiver, [&] { grpc_ready = true; },
                         Qt::QueuedConnection);
        bus->InitGrpcProvider();
        if (!WaitFor([&] { return grpc_ready; })) {
            return;
        }

        work->AddTempo(0, 120.0F);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C大调"));
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#50B9FA"), kSinger);
        work->AddTrack(track);
        phrase = std::make_shared<zerlin::SingPattern>(0, (kNotes + 2) * kNoteTicks);
        for (int n = 0; n < kNotes; ++n) {
            auto note = std::make_shared<zerlin::Note>(kNoteTicks + n * kNoteTicks, kNoteTicks, 57 + (n * 5) % 12);
            note->set_lyric(QStringLiteral("la"));
            phrase->AddNote(note);
        }
        track->AddPattern(phrase);
        work->set_duration((kNotes + 4) * kNoteTicks);
        work->CheckPatternNotes(phrase);

        zerlin::SingingQueue::GetInstance();  // hears the work being loaded
        window = std::make_unique<BenchWindow>(*zerlin::CurrentDocument());
        window->InitView();
        window->InitData();
        window->resize(1600, 900);
        window->show();
        zerlin::UserWorkCenter* works = zerlin::UserWorkCenter::GetInstance();
        works->SetCurrentWork(1, work);
        emit works->SnOpenWorkSuccessByWorkCenter(1, work, false);
        ready = WaitFor([this] { return Rendered(); });
    }
    ~Session() {
        window.reset();
        if (server) {
            server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
        }
    }

    bool Rendered() const {
        const auto counts = zerlin::RenderProgress::GetInstance()->CountsOf(*phrase);
        return !zerlin::SingingQueue::GetInstance()->Waits(*phrase) && counts.total() > 0 && counts.ready == counts.total();
    }

    /// Moves note `index` to `key` through the undo stack, as a drag in the piano roll ends.
    void MoveNote(int index, int key) const {
        const auto& note = phrase->GetNote(index);
        auto* command = new zerlin::NoteGeometryCommand(*zerlin::CurrentDocument(),
                                                        window->piano_area()->controller()->opened(), note);
        command->SetOldGeometry(note->start_pos(), note->width_pos(), note->key_index());
        command->SetNewGeometry(note->start_pos(), note->width_pos(), key);
        zerlin::CurrentDocument()->Execute(command);
    }
};

/// Nanoseconds the calling thread has waited on the run queue for a core; -1 where the kernel does
/// not say.
class RunQueueWait {
public:
    RunQueueWait() : fd_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;

    long long Now() const {
        char text[96] = {};
        if (fd_ < 0 || pread(fd_, text, sizeof(text) - 1, 0) <= 0) {
            return -1;
        }
        long long on_cpu = 0;
        long long waited = 0;
        return std::sscanf(text, "%lld %lld", &on_cpu, &waited) == 2 ? waited : -1;
    }

private:
    int fd_;
};

Session& GetSession() {
    static Session* session = new Session();  // left to the process: its window outlives the benchmarks' loop
    return *session;
}

void BM_EditToRenderedPhrase(benchmark::State& state) {
    Session& session = GetSession();
    if (!session.ready) {
        state.SkipWithError("the stand-in or the providers did not start");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // A key not sung before in this run, so the result cache cannot answer.
        session.MoveNote(kNotes / 2, 40 + round++);
        QElapsedTimer timer;
        timer.start();
        if (!WaitFor([&] { return session.Rendered(); })) {
            state.SkipWithError("the phrase was not rendered again");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["budget"] = benchmark::Counter(1.0, benchmark::Counter::kAvgIterations);
    state.counters["quiet_ms"] = zerlin::BackgroundRendering::kQuietMs;
}
BENCHMARK(BM_EditToRenderedPhrase)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_GuiStallsDuring50Edits(benchmark::State& state) {
    Session& session = GetSession();
    if (!session.ready) {
        state.SkipWithError("the stand-in or the providers did not start");
        return;
    }
    int round = 0;
    double longest_ms = 0.0;
    int over_frame = 0;
    double own_longest_ms = 0.0;
    int own_over_frame = 0;
    int requests = 0;
    const RunQueueWait run_queue;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        long long last_waited = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const long long waited = run_queue.Now();
            const double gap_ms = (now - last) / 1e6;
            longest_ms = std::max(longest_ms, gap_ms);
            over_frame += gap_ms > 16.0 ? 1 : 0;
            const double own_ms = waited >= 0 ? gap_ms - (waited - last_waited) / 1e6 : gap_ms;
            own_longest_ms = std::max(own_longest_ms, own_ms);
            own_over_frame += own_ms > 16.0 ? 1 : 0;
            last = now;
            last_waited = waited;
        });
        QObject counter;
        QObject::connect(zerlin::ModelProvider::GetInstance(), &zerlin::ModelProvider::SnReqRenderingByWorkRendering,
                         &counter, [&](const zerlin::WorkRenderingRequestEvent& request) {
                             requests += request.type() == zerlin::WorkRenderingRequestEvent::kSinging ? 1 : 0;
                         });
        int edits = 0;
        QTimer editor;
        editor.setInterval(20);
        QObject::connect(&editor, &QTimer::timeout, [&] {
            session.MoveNote(edits % kNotes, 45 + (round * 7 + edits) % 30);
            if (++edits == 50) {
                editor.stop();
            }
        });
        last = clock.nsecsElapsed();
        last_waited = run_queue.Now();
        ticker.start();
        editor.start();
        const bool done = WaitFor([&] { return edits == 50 && session.Rendered(); });
        ticker.stop();
        ++round;
        if (!done) {
            state.SkipWithError("the edits were not rendered");
            return;
        }
    }
    state.counters["longest_stall_ms"] = longest_ms;
    state.counters["stalls_over_16ms"] = over_frame;
    state.counters["own_longest_stall_ms"] = own_longest_ms;
    state.counters["own_stalls_over_16ms"] = own_over_frame;
    state.counters["singing_requests"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GuiStallsDuring50Edits)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // As in the running program, where start-up switches the default category's lines off.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    return bench::RunOffscreenBenchmarks(argc, argv);
}
