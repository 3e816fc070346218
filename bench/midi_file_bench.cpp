// MIDI import and export against the kit alone:
// - ReadMidiProject of a 1.45-MB file (16 tracks, 50,000 notes, running status) against the kit's
//   bare parse of the same bytes, events read and notes paired (target: within 1.5x). Both rows
//   time the import as a user gets it: freeing the result is counted. The allocator keeps what is
//   freed (see main): the bare parse holds 14 MB of events at once, and whether those pages went
//   back to the system after the last turn, to be faulted in and zeroed again, depended on what
//   else lay at the top of the heap, so that row swung from 4 to over 100 ms between runs.
//   The import reads one track at a time into storage it reuses; the kit read that way is timed
//   too, to tell the reading's share from the import's own, and the import of the same notes
//   without lyric events, to tell what placing and reading the lyrics adds. Run the rows in turns:
//   --benchmark_filter='OfLargeFile$' --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true;
// - the import of a file where a 128-note chord is held under 20,000 events against a file of the
//   same size without it (target: within 3x, so the sounding-note lookups stay off linear scans);
// - ExportWorkToMidi of 20 patterns of 2,000 notes against the kit writing the same events with
//   nothing to sort, saved the way the export saves, synced and renamed (target: within 2x). The
//   same bytes made by hand (no events, no sort) are shown saved that way and written plainly,
//   to tell the kit's share and the disk's from the export's own work.
// The import's own pattern allocation is measured alone too (it once set the import's time: a
// pattern holds three curves per tick).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "support/bench_run.h"
#include "interchange/midi_project.h"
#include "interchange/smf/smf_file.h"
#include "interchange/work_midi_export.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

void PutQuantity(Bytes& out, uint32_t value) {
    uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count-- > 0) {
        out.push_back(static_cast<uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
    }
}

void PutChunk(Bytes& out, const char* id, const Bytes& body) {
    out.insert(out.end(), id, id + 4);
    const auto size = static_cast<uint32_t>(body.size());
    Put(out, {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
              static_cast<uint8_t>(size)});
    out.insert(out.end(), body.begin(), body.end());
}

Bytes HeaderFor(int tracks) {
    Bytes out;
    PutChunk(out, "MThd", {0, 1, 0, static_cast<uint8_t>(tracks), 0x01, 0xE0});
    return out;
}

/// 16 tracks of 3,125 notes each: a lyric and a volume change per note, the note on after them
/// with its status, the note off in running status. 1.45 MB; notes of 200 ticks and gaps of 200
/// keep the 16 patterns (20 million ticks) inside the work's bounds, which refuse 24 million.
/// Without lyrics, each lyric event is a controller event instead.
Bytes LargeFileOf(bool lyrics) {
    Bytes out = HeaderFor(16);
    for (int t = 0; t < 16; ++t) {
        Bytes track;
        for (int n = 0; n < 3125; ++n) {
            const uint8_t key = static_cast<uint8_t>(48 + n % 24);
            if (lyrics) {
                Put(track, {0x00, 0xFF, 0x05, 0x06, 0xE6, 0x88, 0x91, 0xE4, 0xBB, 0xAC});  // "我们"
            } else {
                Put(track, {0x00, 0xB0, 0x0B, 100});
            }
            Put(track, {0x00, 0xB0, 0x07, static_cast<uint8_t>(n % 128)});
            Put(track, {0x00, 0x90, key, 100});
            PutQuantity(track, 200);
            Put(track, {key, 0});
            PutQuantity(track, 200);
            Put(track, {0xFF, 0x01, 0x02, 'o', 'k'});
        }
        Put(track, {0x00, 0xFF, 0x2F, 0x00});
        PutChunk(out, "MTrk", track);
    }
    return out;
}

const Bytes& LargeFile() {
    static const Bytes bytes = LargeFileOf(true);
    return bytes;
}

/// 10,000 melody notes on channel 1, with 128 notes on channel 0 either held across all of them
/// or played one after another before them: the same events and nearly the same bytes.
Bytes ChordFile(bool held) {
    Bytes track;
    for (int key = 0; key < 128; ++key) {
        Put(track, {0x00, 0x90, static_cast<uint8_t>(key), 90});
        if (!held) {
            Put(track, {0x0A, 0x80, static_cast<uint8_t>(key), 0});
        }
    }
    for (int n = 0; n < 10000; ++n) {
        const uint8_t key = static_cast<uint8_t>(40 + n % 40);
        Put(track, {0x00, 0x91, key, 100, 0x78, 0x81, key, 0});
    }
    if (held) {
        for (int key = 0; key < 128; ++key) {
            Put(track, {0x00, 0x80, static_cast<uint8_t>(key), 0});
        }
    }
    Put(track, {0x00, 0xFF, 0x2F, 0x00});
    Bytes out = HeaderFor(1);
    PutChunk(out, "MTrk", track);
    return out;
}

QString WriteTemp(const QTemporaryDir& folder, const QString& name, const Bytes& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return path;
}

/// The kit's reader alone: the events of every track, then each note on paired with its note off.
void BM_BareParseOfLargeFile(benchmark::State& state) {
    const Bytes& bytes = LargeFile();
    for (auto _ : state) {
        auto file = std::make_unique<zerlin::smf::File>();
        benchmark::DoNotOptimize(zerlin::smf::ReadSmf(bytes.data(), bytes.size(), file.get()));
        zerlin::smf::PairNotes(file.get());
        file.reset();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_BareParseOfLargeFile)->Unit(benchmark::kMillisecond);

/// The kit's reader one track at a time into one reused vector, each track paired: what the
/// import itself reads with, so the import's own share shows apart from the reading.
void BM_TrackByTrackParseOfLargeFile(benchmark::State& state) {
    const Bytes& bytes = LargeFile();
    for (auto _ : state) {
        zerlin::smf::SmfReader reader;
        benchmark::DoNotOptimize(reader.Begin(bytes.data(), bytes.size()));
        zerlin::smf::NotePairer pairer;
        std::vector<zerlin::smf::Event> events;
        while (reader.NextTrack(&events)) {
            pairer.Pair(&events);
        }
        benchmark::DoNotOptimize(reader.status());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_TrackByTrackParseOfLargeFile)->Unit(benchmark::kMillisecond);

void ReadLargeFile(benchmark::State& state, const Bytes& bytes) {
    QTemporaryDir folder;
    const QString path = WriteTemp(folder, QStringLiteral("large.mid"), bytes);
    int notes = 0;
    for (auto _ : state) {
        auto project = zerlin::ReadMidiProject(path, 0, 0, 0, false);
        if (!project) {
            state.SkipWithError("the import refused the file");
            return;
        }
        notes = 0;
        for (const auto& pattern : project->patterns) {
            notes += pattern->GetNoteCount();
        }
        project.reset();
    }
    state.counters["notes"] = notes;
}

void BM_ReadMidiProjectOfLargeFile(benchmark::State& state) { ReadLargeFile(state, LargeFile()); }
BENCHMARK(BM_ReadMidiProjectOfLargeFile)->Unit(benchmark::kMillisecond);

/// The same notes without lyric events: what placing and reading the lyrics adds.
void BM_ReadMidiProjectWithoutLyricsOfLargeFile(benchmark::State& state) { ReadLargeFile(state, LargeFileOf(false)); }
BENCHMARK(BM_ReadMidiProjectWithoutLyricsOfLargeFile)->Unit(benchmark::kMillisecond);

/// The empty patterns that import makes, alone: 16 patterns of 1.5 million ticks whose lengths
/// all differ. Blank curves of any length share one buffer of -1s as long as the longest made so
/// far, so only a process's first pattern of a new greatest length fills and pages in memory.
void BM_PatternsOfLargeFileAlone(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<zerlin::SingPattern>> patterns;
        ++round;
        for (int t = 0; t < 16; ++t) {
            patterns.push_back(std::make_shared<zerlin::SingPattern>(0, 3124 * 480 + 240 - 16 * (round % 2) - t));
        }
        benchmark::DoNotOptimize(patterns.data());
    }
}
BENCHMARK(BM_PatternsOfLargeFileAlone)->Unit(benchmark::kMillisecond);

void ReadChordFile(benchmark::State& state, bool held) {
    QTemporaryDir folder;
    const Bytes bytes = ChordFile(held);
    const QString path = WriteTemp(folder, QStringLiteral("chord.mid"), bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zerlin::ReadMidiProject(path, 0, 0, 0, false));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_ImportWithoutHeldChord(benchmark::State& state) { ReadChordFile(state, false); }
BENCHMARK(BM_ImportWithoutHeldChord)->Unit(benchmark::kMillisecond);

void BM_ImportUnderHeldChord(benchmark::State& state) { ReadChordFile(state, true); }
BENCHMARK(BM_ImportUnderHeldChord)->Unit(benchmark::kMillisecond);

/// 20 patterns of 2,000 notes, each pattern on its own track, with a few tempo points.
std::shared_ptr<zerlin::Work> LargeWork() {
    auto work = std::make_shared<zerlin::Work>();
    for (int t = 0; t < 8; ++t) {
        work->AddTempo(t * 19200, 100.0f + t);
    }
    for (int p = 0; p < 20; ++p) {
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("singer"));
        auto pattern = std::make_shared<zerlin::SingPattern>(QStringLiteral("p%1").arg(p), 0, 2000 * 240, 0, 2000 * 240);
        for (int n = 0; n < 2000; ++n) {
            auto note = std::make_shared<zerlin::Note>(n * 240, 240, 48 + n % 24);
            note->set_lyric(QStringLiteral("我"));
            note->SetPronunciation(QStringLiteral("wo"));
            pattern->AddNote(note);
        }
        track->AddPattern(pattern);
        work->AddTrack(track);
    }
    return work;
}

void BM_ExportWorkToMidi(benchmark::State& state) {
    QTemporaryDir folder;
    zerlin::Document document;
    (void)document.SetWork(LargeWork());
    const QString path = folder.filePath(QStringLiteral("export.mid"));
    for (auto _ : state) {
        if (!zerlin::ExportWorkToMidi(document, path, QStringLiteral("{\"AIGC\":{}}"))) {
            state.SkipWithError("export failed");
        }
    }
}
BENCHMARK(BM_ExportWorkToMidi)->Unit(benchmark::kMillisecond);

/// The bytes of the events the export makes of that work, in the order made, with no sort.
Bytes UnsortedExportBytes() {
    Bytes out = HeaderFor(21);
    PutChunk(out, "MTrk", {0x00, 0xFF, 0x2F, 0x00});
    for (int p = 0; p < 20; ++p) {
        Bytes track;
        Put(track, {0x00, 0xFF, 0x01, 0x0B});
        track.insert(track.end(), {'{', '"', 'A', 'I', 'G', 'C', '"', ':', '{', '}', '}'});
        Put(track, {0x00, 0xFF, 0x03, 0x02, 'p', static_cast<uint8_t>('0' + p % 10), 0x00, 0xC0, 0x00});
        for (int n = 0; n < 2000; ++n) {
            const uint8_t key = static_cast<uint8_t>(48 + n % 24);
            Put(track, {0x00, 0xFF, 0x05, 0x02, 'w', 'o', 0x00, 0x90, key, 50});
            PutQuantity(track, 240);
            Put(track, {0x90, key, 0});
        }
        Put(track, {0x00, 0xFF, 0x2F, 0x00});
        PutChunk(out, "MTrk", track);
    }
    return out;
}

void BM_WriteSameEventsUnsorted(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("unsorted.mid"));
    for (auto _ : state) {
        const Bytes out = UnsortedExportBytes();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) !=
                static_cast<qint64>(out.size())) {
            state.SkipWithError("write failed");
        }
    }
    state.SetLabel("bytes made by hand, plain write");
}
BENCHMARK(BM_WriteSameEventsUnsorted)->Unit(benchmark::kMillisecond);

/// The same events as smf events, each track already in the order the writer puts it in.
std::vector<std::vector<zerlin::smf::Event>> SortedExportEvents() {
    namespace smf = zerlin::smf;
    std::vector<std::vector<smf::Event>> tracks(21);
    for (int p = 0; p < 20; ++p) {
        std::vector<smf::Event>& track = tracks[static_cast<size_t>(p) + 1];
        track.push_back(smf::MetaEvent(0, smf::kMetaText, "{\"AIGC\":{}}"));
        std::string name = "p";
        name += std::to_string(p);
        track.push_back(smf::MetaEvent(0, smf::kMetaTrackName, name));
        for (int n = 0; n < 2000; ++n) {
            const int key = 48 + n % 24;
            track.push_back(smf::MetaEvent(n * 240, smf::kMetaLyric, "wo"));
            if (n % 80 == 0 && n / 80 < 8) {  // the work's tempo points, in every track's first pattern
                track.push_back(smf::TempoEvent(n * 240, static_cast<uint32_t>(60000000 / (100 + n / 80))));
            }
            if (n == 0) {
                track.push_back(smf::ProgramChangeEvent(0, 0, 0));
            } else {
                track.push_back(smf::NoteOffEvent(n * 240, 0, 48 + (n - 1) % 24));
            }
            track.push_back(smf::NoteOnEvent(n * 240, 0, key, 50));
        }
        track.push_back(smf::NoteOffEvent(2000 * 240, 0, 48 + 1999 % 24));
    }
    return tracks;
}

/// Saves the way the export saves: a temporary file synced to disk and renamed over the target,
/// so an interrupted export never leaves half a file.
bool SaveLikeTheExport(const QString& path, const Bytes& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size()) &&
           file.commit();
}

/// The kit writing those events, which need no sorting, saved the way the export saves: what the
/// export costs beyond walking the work and ordering its events.
void BM_WriteSameEventsInOrder(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("in_order.mid"));
    const auto tracks = SortedExportEvents();
    for (auto _ : state) {
        zerlin::smf::SmfWriter writer;
        bool written = writer.Begin(1, 480, tracks.size());
        for (const auto& track : tracks) {
            written = written && writer.AddTrack(track);
        }
        Bytes out;
        if (!written || !writer.Finish(&out) || !SaveLikeTheExport(path, out)) {
            state.SkipWithError("write failed");
        }
    }
    state.SetLabel("baseline of the export");
}
BENCHMARK(BM_WriteSameEventsInOrder)->Unit(benchmark::kMillisecond);

/// The bytes made by hand, saved the way the export saves.
void BM_SaveSameEventsUnsorted(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("unsorted.mid"));
    for (auto _ : state) {
        if (!SaveLikeTheExport(path, UnsortedExportBytes())) {
            state.SkipWithError("write failed");
        }
    }
    state.SetLabel("bytes made by hand, saved the way the export saves");
}
BENCHMARK(BM_SaveSameEventsUnsorted)->Unit(benchmark::kMillisecond);

// The pairs, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs =
    bench::Pair("import against the kit's bare parse", "BM_ReadMidiProjectOfLargeFile", "BM_BareParseOfLargeFile") &&
    bench::Pair("import under a held chord against one without", "BM_ImportUnderHeldChord",
                "BM_ImportWithoutHeldChord") &&
    bench::Pair("export against the kit writing the same events", "BM_ExportWorkToMidi", "BM_WriteSameEventsInOrder",
                bench::PairClock::real);

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays in the process and large blocks come from the heap, as in an editor that
    // has been running a while: the rows then time their own work, not the kernel handing pages back.
    // A process that never freed a block of several MB gives its heap back after each import and
    // faults it in again on the next (one that has freed a block of 7 MB keeps the import's memory
    // by itself): there both rows of the first pair take many times as long, by how the heap lies
    // (measured: the import 31-61 ms, the kit's read 41-69 ms, against 7.5-8 and 3-3.4 here).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
