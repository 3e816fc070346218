// Opens one project file in a process of its own, so that nothing an earlier load left behind
// counts: prints "<code> <detail> <limit> <growth in kB>", the growth being how far the resident size
// rose above its level before the load.
#include <QString>

#include <glog/logging.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "support/peak_memory.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: project_load_probe <file>\n");
        return 2;
    }
    FLAGS_minloglevel = google::GLOG_FATAL;
    // What every load builds once (descriptors, tables) is built before the measurement.
    {
        zerlin::proto::AppModel warm;
        warm.add_tempo_list()->set_tempo(12000);
        zerlin::ProjectFileManager().ModelToWork(warm, nullptr, QString());
    }
    zerlin::WorksParseError error(-1);
    const long before = zerlin::test::StatusKb("VmRSS:");
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    {
        const std::shared_ptr<zerlin::Work> work =
            zerlin::ProjectFileManager().OpenProject(QString::fromLocal8Bit(argv[1]), &error);
    }
    const long growth = zerlin::test::StatusKb("VmHWM:") - before;
    std::printf("%d %d %d %ld\n", static_cast<int>(error.code()), static_cast<int>(error.detail()),
                static_cast<int>(error.limit()), growth);
    return 0;
}
