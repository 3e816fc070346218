// The audio export dialog's whole run for a labelled per-track MP3 export of a 4-track,
// 5-minute work whose singing is already rendered (every fragment cached, so the rendering side
// answers "all done" at once and the label submission is answered at once too). Offscreen, the
// engine on the null device.
//
// Counters:
//   tail_s          seconds from the engine's end of export to the dialog's close: the tag clip
//                   put in front of every file, then the "AIGC" metadata (target: at most
//                   300 s / 75 = 4 s, i.e. tail_budget <= 1);
//   tail_budget     tail_s over that target;
//   gui_block_ms    the longest gap between two turns of a 5 ms timer on the GUI thread during the
//                   whole run (target: at most 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "audio/ai/fragment.h"
#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/sdk/qt_message_pump.h"
#include "center/app_config_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "support/offscreen_frames.h"
#include "support/tone_wav.h"
#include "view/dialog/export_audio_setting_dialog.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

constexpr double kSongSeconds = 300.0;
constexpr int kTracks = 4;
constexpr double kFragmentSeconds = 6.0;

/// The engine's tracks, sung from start to end, and a work whose four singing tracks point at
/// them and whose patterns span the five minutes (120 BPM, 480 ticks a beat).
std::shared_ptr<zerlin::Work> BuildWork() {
    const int rate = audio::sdk::getSampleRate();
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0F);
    work->AddBeat(0, 4, 4);
    for (int t = 0; t < kTracks; ++t) {
        const auto wav = bench::ToneWav(kFragmentSeconds, rate, 200.0 + 50.0 * t, 3000.0);
        auto fragment = std::make_shared<audio::Fragment>(wav.data(), wav.size(), 0.0, kFragmentSeconds, 0.0, 0.0,
                                                          0.0, 0.0, rate);
        const int engine_track = audio::sdk::addTrack(0);
        for (double at = 0.0; at < kSongSeconds; at += kFragmentSeconds) {
            const int64_t pattern =
                audio::sdk::addAISingerPattern(engine_track, at, at + kFragmentSeconds, at, at + kFragmentSeconds);
            audio::sdk::addFragment(engine_track, pattern, fragment);
        }
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#336699"), QStringLiteral("s"));
        track->set_name(QStringLiteral("track%1").arg(t + 1));
        track->set_engine_track_id(engine_track);
        const int ticks = static_cast<int>(kSongSeconds * 2 * 480);
        auto pattern = std::make_shared<zerlin::SingPattern>(0, ticks);
        // The export runs to the last note: notes fill the five minutes.
        constexpr int kNoteTicks = 1920;
        for (int at = 0; at < ticks; at += kNoteTicks) {
            pattern->AddNote(std::make_shared<zerlin::Note>(at, kNoteTicks, 55 + (at / kNoteTicks) % 12));
        }
        track->AddPattern(pattern);
        work->AddTrack(track);
    }
    return work;
}

void BM_LabelledPerTrackMp3Export(benchmark::State& state) {
    static auto* const pump = new audio::QtMessagePump(QCoreApplication::instance());
    (void)pump;
    static const std::shared_ptr<zerlin::Work> work = BuildWork();
    zerlin::UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
    QTemporaryDir folder;
    const QString clip = QDir(folder.path()).filePath(QStringLiteral("clip.mp3"));
    QFile::copy(QStringLiteral(":/extra/ai_tag_audio"), clip);

    // The rendering side with every fragment cached, and the label service, answering at once.
    zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
    QObject answers;
    QObject::connect(bus, &zerlin::ModelProvider::SnReqRenderingByWorkRendering, &answers,
                     [bus](const zerlin::WorkRenderingRequestEvent& request) {
                         if (request.type() == zerlin::WorkRenderingRequestEvent::kSinging) {
                             emit bus->SnRepRenderingByWorkRendering(
                                 zerlin::WorkRenderingResponseEvent(zerlin::WorkRenderingResponseEvent::kSingingIdle));
                         }
                     }, Qt::QueuedConnection);
    QObject::connect(bus, &zerlin::ModelProvider::SnReqSubmitAiTagInfo, &answers,
                     [bus](QString, bool, QString, bool audio) {
                         emit bus->SnRepSubmitAiTagInfoSuccessByNet(QStringLiteral("ok"), audio);
                     }, Qt::QueuedConnection);
    zerlin::ExportAudioSettingDialog::ModalSeams seams;
    // "直接导出": the labelled export.
    seams.run = [](QDialog*) { return 1; };
    zerlin::ExportAudioSettingDialog::SetModalSeamsForTest(seams);

    double worst_tail = 0;
    qint64 worst_block = 0;
    for (auto _ : state) {
        // The dialog falls back to the Desktop for a folder that does not exist: it is made first.
        const QString out = QDir(folder.path()).filePath(QStringLiteral("out%1").arg(state.iterations()));
        if (!QDir().mkpath(out)) {
            state.SkipWithError("cannot make the export folder");
            break;
        }
        zerlin::ExportAudioSetting setting;
        setting.set_save_path(out);
        setting.set_name(QStringLiteral("song"));
        setting.set_is_sub_track(1);
        zerlin::AppConfigCenter::GetInstance()->SetExportSetting(setting);
        QPointer<zerlin::ExportAudioSettingDialog> dialog =
            new zerlin::ExportAudioSettingDialog(*zerlin::CurrentDocument(), clip, QStringLiteral("pid"),
                                                 QStringLiteral("{\"Label\":\"1\"}"));
        dialog->show();

        QElapsedTimer tail;
        QObject::connect(zerlin::AudioControl::GetInstance(), &zerlin::AudioControl::ExportAudioEnd, dialog.data(),
                         [&tail] { tail.start(); }, Qt::QueuedConnection);
        // The probe: the longest wait between two turns of the GUI loop's 5 ms timer.
        QElapsedTimer since_turn;
        qint64 longest = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, since_turn.restart());
        });
        since_turn.start();
        probe.start(5);

        dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
        QElapsedTimer run;
        run.start();
        while (!dialog.isNull() && run.elapsed() < 10 * 60 * 1000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        probe.stop();
        if (!dialog.isNull()) {
            delete dialog.data();
            state.SkipWithError("the export dialog never closed");
            break;
        }
        // The engine's end and a file per track: without them nothing was measured.
        const QStringList files = QDir(out).entryList({QStringLiteral("*.mp3")}, QDir::Files);
        if (!tail.isValid() || files.size() != kTracks) {
            state.SkipWithError(tail.isValid() ? "the export did not write a file per track"
                                               : "the engine's end of export never came");
            break;
        }
        worst_tail = std::max(worst_tail, tail.elapsed() / 1000.0);
        worst_block = std::max(worst_block, longest);
    }
    zerlin::ExportAudioSettingDialog::SetModalSeamsForTest({});
    state.counters["tail_s"] = worst_tail;
    state.counters["tail_budget"] = worst_tail / (kSongSeconds / 75.0);
    state.counters["gui_block_ms"] = static_cast<double>(worst_block);
}
BENCHMARK(BM_LabelledPerTrackMp3Export)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunOffscreenBenchmarks(argc, argv); }
