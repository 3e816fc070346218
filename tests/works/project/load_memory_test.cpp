// Native files that break no count still cost many times their size once parsed: protobuf keeps
// every undeclared field (16 to 60 bytes for a field of two or three), and a curve node of two
// bytes on disk became a message of about forty. 64 MB of undeclared fields opened at 1.4 GB,
// 230 MB of empty curve nodes at 4.5 GB. Each crafted file, at 64 MB and at 256 MB, is opened
// in a process of its own (project_load_probe) that reports how far its memory rose: refused
// with a reason, or opened within four times the file's size.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "works/project/crafted_wire.h"
#include "works/bean/work_limits.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

using test::Field;
using test::FieldHead;
using test::ModelHead;
using test::Varint;

// A file written piece by piece: a head, then `count` copies of a unit, so that hundreds of
// megabytes never sit in this process.
class FileWriter {
public:
    explicit FileWriter(const QString& path) : file_(path) { open_ = file_.open(QIODevice::WriteOnly); }
    void Add(const std::string& bytes) { Write(bytes); }
    void Repeat(const std::string& unit, uint64_t count) {
        constexpr size_t kBlock = 1 << 20;
        std::string block;
        const uint64_t per_block = std::max<uint64_t>(1, kBlock / unit.size());
        for (uint64_t i = 0; i < std::min(per_block, count); ++i) {
            block += unit;
        }
        for (uint64_t done = 0; done < count;) {
            const uint64_t now = std::min(per_block, count - done);
            Write(std::string_view(block).substr(0, now * unit.size()));
            done += now;
        }
    }
    bool ok() const { return open_ && ok_; }

private:
    void Write(std::string_view bytes) {
        ok_ = file_.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) && ok_;
    }
    QFile file_;
    bool open_ = false;
    bool ok_ = true;
};

// A run of a track's bytes: a head, then `count` copies of a unit.
struct Piece {
    std::string head;
    std::string unit;
    uint64_t count = 0;
    uint64_t Size() const { return head.size() + unit.size() * count; }
};

// A model holding one track entry of `type` whose value is the pieces one after another.
void WriteTrackModel(FileWriter& out, const char* type, const std::vector<Piece>& pieces) {
    uint64_t track_size = 0;
    for (const Piece& p : pieces) {
        track_size += p.Size();
    }
    const std::string url = Field(1, std::string("type.googleapis.com/zerlin.proto.") + type);
    const std::string value_head = FieldHead(2, track_size);
    out.Add(ModelHead());
    out.Add(FieldHead(6, url.size() + value_head.size() + track_size) + url + value_head);
    for (const Piece& p : pieces) {
        out.Add(p.head);
        out.Repeat(p.unit, p.count);
    }
}

// A singing pattern: its head fields, then `count` copies of a unit.
Piece SingPattern(const std::string& head, const std::string& unit, uint64_t count) {
    const uint64_t size = head.size() + unit.size() * count;
    return {FieldHead(8, size) + head, unit, count};
}

std::string SingPatternHead(int64_t ticks) {
    proto::SingingPattern head;
    head.set_real_dur(static_cast<int32_t>(ticks));
    head.set_play_dur(static_cast<int32_t>(ticks));
    return head.SerializeAsString();
}

// Patterns of at most kMaxWorkTicks - 1 ticks that hold `ticks` in all, each tick with one empty
// node in each of the given lines.
std::vector<Piece> EmptyNodePatterns(uint64_t ticks, std::initializer_list<int> lines) {
    std::string unit;
    for (const int line : lines) {
        unit += Field(line, std::string());
    }
    std::vector<Piece> patterns;
    while (ticks > 0) {
        const uint64_t now = std::min<uint64_t>(ticks, kMaxWorkTicks - 1);
        patterns.push_back(SingPattern(SingPatternHead(static_cast<int64_t>(now) - 1), unit, now));
        ticks -= now;
    }
    return patterns;
}

struct Case {
    const char* name;
    std::function<void(FileWriter&, uint64_t size)> write;
};

const Case kCases[] = {
    {"undeclared varints",
     [](FileWriter& out, uint64_t size) {
         out.Add(ModelHead());
         out.Repeat(Varint(100, 1), size / 3);
     }},
    {"undeclared empty fields",
     [](FileWriter& out, uint64_t size) {
         out.Add(ModelHead());
         out.Repeat(Field(100, std::string()), size / 3);
     }},
    {"one undeclared field",
     [](FileWriter& out, uint64_t size) {
         out.Add(ModelHead() + FieldHead(100, size));
         out.Repeat(std::string(4096, 'u'), size / 4096);
     }},
    {"undeclared fields in notes",
     [](FileWriter& out, uint64_t size) {
         std::string unknowns;
         for (int i = 0; i < 1000; ++i) {
             unknowns += Varint(100, 1);
         }
         const std::string note = Field(8, unknowns);
         WriteTrackModel(out, "SingingTrack", {SingPattern(SingPatternHead(1920), note, size / note.size())});
     }},
    {"empty nodes in all nine lines",
     [](FileWriter& out, uint64_t size) {
         WriteTrackModel(out, "SingingTrack", EmptyNodePatterns(size / 20, {9, 10, 11, 12, 13, 14, 15, 16, 17}));
     }},
    {"empty nodes in the three stored lines",
     [](FileWriter& out, uint64_t size) {
         WriteTrackModel(out, "SingingTrack", EmptyNodePatterns(size / 7, {9, 10, 16}));
     }},
    {"audio clips with curve-line fields",
     [](FileWriter& out, uint64_t size) {
         std::string lines;
         for (int line = 10; line <= 17; ++line) {
             lines += Field(line, std::string());
         }
         const std::string clip = Field(8, lines);
         WriteTrackModel(out, "AudioTrack", {{std::string(), clip, size / clip.size()}});
     }},
};

struct Outcome {
    int code = -1;
    int detail = -1;
    int limit = -1;
    long growth_kb = -1;
};

Outcome Probe(const QString& path) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Memory the sanitizer holds back after a free would count as the load's.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") +
                                                   QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ZERLIN_LOAD_PROBE), {path});
    Outcome outcome;
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        return outcome;
    }
    const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 4) {
        outcome = {fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toLong()};
    }
    return outcome;
}

TEST(LoadMemoryTest, CraftedFilesAreRefusedWithAReasonOrOpenWithinFourTimesTheirSize) {
    // In memory where there is a tmpfs for it: gigabytes written to a disk cost more time than
    // the loads themselves. The probe's own memory does not count the files' pages.
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/zerlin-XXXXXX")
                                                                         : QString());
    ASSERT_TRUE(dir.isValid());
    for (const uint64_t megabytes : {64, 256}) {
        const uint64_t size = megabytes << 20;
        for (const Case& c : kCases) {
            const QString path = dir.filePath(QStringLiteral("crafted.zrlp3"));
            {
                FileWriter out(path);
                c.write(out, size);
                ASSERT_TRUE(out.ok()) << c.name;
            }
            const qint64 bytes = QFile(path).size();
            QElapsedTimer clock;
            clock.start();
            const Outcome outcome = Probe(path);
            const qint64 probe_ms = clock.elapsed();
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(megabytes) + " MB");
            ASSERT_GE(outcome.growth_kb, 0) << "the probe did not report";
            if (outcome.code == WorksParseError::kNoError) {
                EXPECT_LE(outcome.growth_kb * 1024, 4 * bytes);
            } else {
                EXPECT_EQ(outcome.code, WorksParseError::kProtoParseFailed);
                const WorksParseError error(outcome.code, static_cast<WorksParseError::Detail>(outcome.detail),
                                            static_cast<WorkLimit>(outcome.limit));
                EXPECT_NE(error.detail(), WorksParseError::Detail::kNone);
                EXPECT_FALSE(ProjectFileManager::GetErrorReason(error).isEmpty());
                // Refused holding the file's bytes at most.
                EXPECT_LE(outcome.growth_kb * 1024, 2 * bytes);
            }
            std::printf("%s, %llu MB: code %d, reason %d, peak %ld MB (%.2f of the file), %lld ms\n", c.name,
                        static_cast<unsigned long long>(megabytes), outcome.code, outcome.detail, outcome.growth_kb / 1024,
                        static_cast<double>(outcome.growth_kb) * 1024 / static_cast<double>(bytes),
                        static_cast<long long>(probe_ms));
            QFile::remove(path);
        }
    }
}

}  // namespace
}  // namespace zerlin
