/*
 * Common part of the fuzz targets: logging is silenced once before the first input, then each
 * loaded work goes through checks, tick conversions and the building of a save model. Results are
 * dropped, not compared, so a fault shows only as a crash, a hang or a sanitizer report.
 */
#include "fuzz_support.h"

#include <QtGlobal>
#include <glog/logging.h>

#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace zerlin::fuzz {

void QuietLogs() {
    FLAGS_minloglevel = google::GLOG_FATAL;
    FLAGS_logtostderr = true;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

void ExerciseWork(const std::shared_ptr<Work>& work) {
    // A null work is ignored, so a target can hand over a reader's result without checking it
    // first.
    if (!work) {
        return;
    }
    work->CheckAllPatternNotes();
    work->UpdateAllTonics();
    work->ApplyAutoBreath();
    work->GetSongEndSeconds();
    work->GetPatternTimeRange();
    for (const int tick : {0, work->duration(), work->loop_start(), work->loop_end()}) {
        work->GetBeatByTick(tick);
        work->GetToneByTick(tick);
        work->GetBarStartTick(work->GetBarIndexByTick(tick));
        work->SecondToTick(work->TickToSecond(tick));
    }
    for (int i = 0; i < work->GetBeatCount(); ++i) {
        work->GetSnapTicks(work->GetBeat(i));
        work->GetBeatStartTick(work->GetBeat(i));
    }
    // What a save would write, without touching the disk.
    proto::AppModel model;
    ProjectFileManager::WorkToModel(work, "fuzz", &model);
}

}  // namespace zerlin::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zerlin::fuzz::QuietLogs();
    return 0;
}
