// The project save against its floor, in turns in one process: our SaveProject of a 78.5-MB work
// (8 tracks of 5 minutes, all three curves drawn at every tick) against protobuf serialising the
// same work's already-built model into a temporary file, closed and renamed over the target. The
// floor skips building the model and the limit checks. Two modes:
// - tmpfs (default, /dev/shm): the floor does not sync, so the disk sets neither time;
// - --disk (a folder under TMPDIR): the floor syncs the file and then its folder after the rename,
//   as our save does, so both wait for the same disk.
//
//   make bench && build-bench/bench/compare_save_floor [--disk] [rounds] [folder]
//
// Prints each round, min and median of both and the load, then "ratio R" last: median of ours
// over median of the floor.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/song_work.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

enum class Sync { none, fileAndFolder };

bool SaveFloor(const zerlin::proto::AppModel& model, const QString& path, Sync sync) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".floor.tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = model.SerializeToFileDescriptor(fd);
    written = (sync == Sync::none || ::fsync(fd) == 0) && written;
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), target.constData()) != 0) {
        return false;
    }
    if (sync == Sync::fileAndFolder) {
        const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) {
            ::close(dir);
        }
        return synced;
    }
    return true;
}

struct Stats {
    double min;
    double median;
};

Stats Summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    return {times.front(), median};
}

}  // namespace

int main(int argc, char** argv) {
    const bool disk = argc > 1 && std::strcmp(argv[1], "--disk") == 0;
    if (disk) {
        --argc;
        ++argv;
    }
    const Sync sync = disk ? Sync::fileAndFolder : Sync::none;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : disk ? QDir::tempPath() : QStringLiteral("/dev/shm");
    if (!QFileInfo(base).isDir()) {
        if (argc > 2) {
            std::fprintf(stderr, "%s is not a folder\n", qPrintable(base));
            return 1;
        }
        base = QDir::tempPath();
    }
    QTemporaryDir folder(base + QStringLiteral("/save_floor_XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }

    const auto work = bench::MakeSongWork(8, 300, 1500, [](int) { return true; });
    const QString ours_path = folder.filePath(QStringLiteral("ours.zrlp3"));
    const QString floor_path = folder.filePath(QStringLiteral("floor.zrlp3"));
    zerlin::proto::AppModel model;
    zerlin::ProjectFileManager::WorkToModel(work, ours_path.toStdString(), &model);

    // One untimed round of each, and the same bytes from both.
    if (!zerlin::ProjectFileManager::SaveProject(work, ours_path) || !SaveFloor(model, floor_path, sync)) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    QFile ours_file(ours_path);
    QFile floor_file(floor_path);
    if (!ours_file.open(QIODevice::ReadOnly) || !floor_file.open(QIODevice::ReadOnly) ||
        ours_file.readAll() != floor_file.readAll()) {
        std::fprintf(stderr, "the two files differ\n");
        return 1;
    }
    std::printf("%s: file %.1f MB in %s, load before: %s\n", disk ? "disk, both syncing" : "tmpfs, no floor sync",
                static_cast<double>(ours_file.size()) / 1e6, qPrintable(base), LoadAverage().c_str());
    ours_file.close();
    floor_file.close();

    std::vector<double> ours;
    std::vector<double> floor;
    for (int r = 0; r < rounds; ++r) {
        // Alternating which goes first, so neither always meets the other's freed memory.
        for (int turn = 0; turn < 2; ++turn) {
            const bool our_turn = (turn == 0) == (r % 2 == 0);
            const Clock::time_point start = Clock::now();
            const bool saved = our_turn ? zerlin::ProjectFileManager::SaveProject(work, ours_path)
                                        : SaveFloor(model, floor_path, sync);
            const double ms = Millis(Clock::now() - start);
            if (!saved) {
                std::fprintf(stderr, "save failed\n");
                return 1;
            }
            (our_turn ? ours : floor).push_back(ms);
        }
        std::printf("round %2d: ours %7.1f ms, floor %7.1f ms\n", r + 1, ours.back(), floor.back());
    }
    const Stats o = Summarise(ours);
    const Stats f = Summarise(floor);
    std::printf("ours:  min %.1f ms, median %.1f ms\n", o.min, o.median);
    std::printf("floor: min %.1f ms, median %.1f ms\n", f.min, f.median);
    std::printf("min ratio %.2f, load after: %s\n", o.min / f.min, LoadAverage().c_str());
    std::printf("ratio %.2f\n", o.median / f.median);
    return 0;
}
