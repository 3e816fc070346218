// Files built to hurt the readers: each must be refused with its code, quickly, without the
// memory it asks for. These began as review findings; fuzzer finds join them here.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "support/peak_memory.h"
#include "works/bean/song_mark.h"
#include "works/bean/tempo.h"
#include "works/bean/track.h"
#include "works/bean/work.h"
#include "works/bean/work_limits.h"
#include "works/project/crafted_wire.h"
#include "works/project/internal/load_limits.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

using testing::LegacyProjectSpec;
using testing::LegacyTrackSpec;

using test::Field;
using test::ModelHead;
using test::PeakGrowthMb;
using test::SingTrackEntry;

constexpr long kPeakLimitMb = 200;

// ---------------------------------------------------------------------------------------------
// Native files

proto::AppModel ModelWithSignature(int numerator, int denominator) {
    proto::AppModel model;
    model.set_version("3.0.3");
    auto* tempo = model.add_tempo_list();
    tempo->set_tempo(12000);
    auto* beat = model.add_beat_list();
    beat->mutable_beat_size()->set_numerator(numerator);
    beat->mutable_beat_size()->set_denominator(denominator);
    return model;
}

class HostileFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes the model and opens it as a native file, reporting code and peak memory.
    std::shared_ptr<Work> OpenModel(const proto::AppModel& model) {
        const QString path = dir_.filePath(QStringLiteral("song.zrlp3"));
        QFile file(path);
        const std::string bytes = model.SerializeAsString();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        std::shared_ptr<Work> work;
        error_ = WorksParseError(-1);
        peak_mb_ = PeakGrowthMb([&] { work = ProjectFileManager().OpenProject(path, &error_); });
        return work;
    }

    void ExpectRefusedCheaply(const std::shared_ptr<Work>& work, const char* what) {
        EXPECT_EQ(work, nullptr) << what;
        EXPECT_EQ(error_.code(), WorksParseError::kProtoParseFailed) << what;
        EXPECT_LT(peak_mb_, kPeakLimitMb) << what;
    }

    QTemporaryDir dir_;
    WorksParseError error_{-1};
    long peak_mb_ = 0;
};

// A bar of 134217728 quarter notes wrapped to 0 ticks and the first bar lookup died with SIGFPE.
TEST_F(HostileFileTest, ImpossibleTimeSignaturesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(proto::AppModel&)> edit;
        int code;
    };
    const auto signature = [](int bar, int numerator, int denominator) {
        return [=](proto::AppModel& m) {
            auto* beat = m.add_beat_list();
            beat->set_pos(bar);
            beat->mutable_beat_size()->set_numerator(numerator);
            beat->mutable_beat_size()->set_denominator(denominator);
        };
    };
    const Case cases[] = {
        {"134217728/4", signature(1, 134217728, 4), 5},
        {"33 beats", signature(1, 33, 4), 5},
        {"32 beats of a whole note", signature(1, 32, 1), 0},
        {"sixteenths", signature(1, 7, 16), 0},
        {"thirds", signature(1, 4, 3), 5},
        {"thirty-seconds", signature(1, 4, 32), 5},
        {"bar before the song", signature(-1, 4, 4), 5},
        // 4/4 bars are 1920 ticks: bar 6000 starts at 11,520,000, the last tick of the longest work.
        {"last bar of the longest work", signature(6000, 4, 4), 0},
        {"bar after the longest work", signature(6001, 4, 4), 5},
        {"bar 1.1 million", signature(1100000, 4, 4), 5},
    };
    for (const Case& c : cases) {
        proto::AppModel model = ModelWithSignature(4, 4);
        c.edit(model);
        const auto work = OpenModel(model);
        EXPECT_EQ(error_.code(), c.code) << c.name;
        EXPECT_EQ(work == nullptr, c.code != 0) << c.name;
        if (work) {
            work->GetBarIndexByTick(INT_MAX);
        }
    }
    ExpectRefusedCheaply(OpenModel(ModelWithSignature(134217728, 4)), "first signature 134217728/4");
}

proto::AppModel ModelWithPattern(int real_pos, int real_dur, int note_start = 0, int note_width = 480) {
    proto::AppModel model = ModelWithSignature(4, 4);
    proto::SingingTrack track;
    proto::SingingPattern* pattern = track.add_pattern_list();
    pattern->set_real_pos(real_pos);
    pattern->set_real_dur(real_dur);
    pattern->set_play_dur(real_dur);
    proto::Note* note = pattern->add_note_list();
    note->set_start_pos(note_start);
    note->set_width_pos(note_width);
    note->set_key_index(60);
    model.add_track_list()->PackFrom(track);
    return model;
}

// real_dur 300,000,000 asked for three 1.2 GB curves from a file of a few dozen bytes.
TEST_F(HostileFileTest, PatternsAndNotesBeyondTheLongestWorkAreRefused) {
    constexpr int kMax = kMaxWorkTicks;
    const struct {
        const char* name;
        proto::AppModel model;
    } cases[] = {
        {"real_dur 300,000,000", ModelWithPattern(0, 300000000)},
        {"real_dur INT_MAX", ModelWithPattern(0, INT_MAX)},
        {"real_dur negative", ModelWithPattern(0, -5)},
        {"real_pos INT_MAX", ModelWithPattern(INT_MAX, 480)},
        {"real_pos past the longest work", ModelWithPattern(kMax + 1, 480)},
        {"note at INT_MAX", ModelWithPattern(0, 480, INT_MAX - 10, 480)},
        {"note before INT_MIN + 1", ModelWithPattern(0, 480, INT_MIN, 1)},
        {"note width INT_MAX", ModelWithPattern(0, 480, 0, INT_MAX)},
    };
    for (const auto& c : cases) {
        ExpectRefusedCheaply(OpenModel(c.model), c.name);
    }
    // The bounds themselves still load (a one-tick pattern at the very end).
    EXPECT_NE(OpenModel(ModelWithPattern(kMax, 1, kMax, 1)), nullptr);
    EXPECT_EQ(error_.code(), 0);
    EXPECT_NE(OpenModel(ModelWithPattern(-kMax, 480, -kMax, kMax)), nullptr);
    EXPECT_EQ(error_.code(), 0);
}

// Baking visits every tick of every vibrato: stacked notes each spanning a long pattern would
// take hours in a 3.0.0 file. Files that are not baked keep their vibratos unread.
TEST_F(HostileFileTest, StackedVibratosAreRefusedOnlyWhereTheyWouldBeBaked) {
    constexpr int kLength = 1000000;
    proto::AppModel model = ModelWithPattern(0, kLength, 0, kLength);
    proto::SingingTrack track;
    model.track_list(0).UnpackTo(&track);
    proto::SingingPattern* pattern = track.mutable_pattern_list(0);
    pattern->clear_note_list();
    for (int i = 0; i < 50; ++i) {  // 50 million baked ticks in all
        proto::Note* note = pattern->add_note_list();
        note->set_width_pos(kLength);
        note->set_key_index(60);
        note->mutable_vibrato()->set_start(0.0f);
        note->mutable_vibrato()->set_end(1.0f);
        note->mutable_vibrato()->set_frequency(5.0f);
        note->mutable_vibrato()->set_amplitude(1.0f);
    }
    model.mutable_track_list(0)->PackFrom(track);

    model.set_version("3.0.0");
    EXPECT_EQ(OpenModel(model), nullptr);
    EXPECT_EQ(error_.code(), 5);
    model.set_version("3.0.3");
    EXPECT_NE(OpenModel(model), nullptr);
    EXPECT_EQ(error_.code(), 0);
}

// ---------------------------------------------------------------------------------------------
// Legacy and score imports

// One track object listed eight times made eight patterns and peaked at 1.8 GB.
TEST_F(HostileFileTest, LegacyTrackListedTwiceIsRefused) {
    LegacyProjectSpec spec;
    LegacyTrackSpec track;
    track.notes = {{11000000, 480, 72, QStringLiteral("啊")}};  // within the longest work
    spec.tracks = {track};
    for (int i = 0; i < 7; ++i) {
        LegacyTrackSpec again;
        again.kind = LegacyTrackSpec::Kind::kRepeat;
        spec.tracks.append(again);
    }
    std::shared_ptr<Work> work;
    peak_mb_ = PeakGrowthMb(
        [&] { work = ProjectFileManager().ImportLegacyProject(testing::WriteLegacyProject(spec), &error_); });
    ExpectRefusedCheaply(work, "track listed eight times");

    // Listed twice and short, still refused: the list itself is malformed.
    spec.tracks[0].notes = {{0, 480, 72, QStringLiteral("啊")}};
    spec.tracks = spec.tracks.mid(0, 2);
    EXPECT_EQ(ProjectFileManager().ImportLegacyProject(testing::WriteLegacyProject(spec), &error_), nullptr);
    EXPECT_EQ(error_.code(), 5);
}

TEST_F(HostileFileTest, ScoreAskingForMoreThanTheLongestWorkIsRefused) {
    const struct {
        const char* name;
        QJsonObject score;
    } cases[] = {
        {"huge measure count", {{"n_measure", 2147483647}, {"utterances", QJsonArray{QJsonValue(QJsonArray{QJsonObject{}})}}}},
        {"note past the longest work",
         {{"utterances", QJsonArray{QJsonValue(QJsonArray{QJsonObject{{"position", 0}},
                                                          QJsonObject{{"position", 100000}, {"duration", 1}}})}}}},
        {"33 beats a bar", {{"n_beats_one_measure", 33}, {"utterances", QJsonArray{QJsonValue(QJsonArray{QJsonObject{}})}}}},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QJsonDocument(c.score).toJson(QJsonDocument::Compact);
        std::shared_ptr<Work> work;
        peak_mb_ = PeakGrowthMb([&] { work = ProjectFileManager().ImportScoreJson(bytes, &error_); });
        ExpectRefusedCheaply(work, c.name);
    }
}

// ---------------------------------------------------------------------------------------------
// Counts and sizes: files of a few bytes per element that once asked for gigabytes, each refused
// before the reader builds what it asks for.

// A singing pattern of `real_dur` ticks holding `notes` empty notes, as raw wire bytes.
std::string PatternWithEmptyNotes(int real_dur, int notes) {
    proto::SingingPattern head;
    head.set_real_dur(real_dur);
    head.set_play_dur(real_dur);
    std::string pattern = head.SerializeAsString();
    pattern.reserve(pattern.size() + 2 * static_cast<size_t>(notes));
    for (int i = 0; i < notes; ++i) {
        pattern += Field(8, std::string());
    }
    return pattern;
}

void WriteSparse(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"utterances\": [");
    ASSERT_TRUE(file.resize(size));  // a hole: nothing of it is ever written or read
}

TEST_F(HostileFileTest, OversizedCountsAndFilesAreRefusedBeforeTheyAreBuilt) {
    struct Case {
        const char* name;
        QString file;
        std::function<void(const QString&)> write;
        int code;
    };
    const auto bytes = [](std::function<std::string()> make) {
        return [make](const QString& path) {
            const std::string content = make();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content.data(), static_cast<qint64>(content.size()));
        };
    };
    const Case cases[] = {
        {"10^7 empty notes (20 MB)", "notes.zrlp3",
         bytes([] { return ModelHead() + SingTrackEntry(Field(8, PatternWithEmptyNotes(1920, 10000000))); }), 5},
        {"10^6 empty tracks (49 MB)", "tracks.zrlp3",
         bytes([] {
             const std::string entry = SingTrackEntry(std::string());
             std::string model = ModelHead();
             model.reserve(model.size() + entry.size() * 1000000);
             for (int i = 0; i < 1000000; ++i) {
                 model += entry;
             }
             return model;
         }),
         5},
        {"31 tracks", "31.zrlp3",
         bytes([] {
             std::string model = ModelHead();
             for (int i = 0; i < kMaxTrackCount + 1; ++i) {
                 model += SingTrackEntry(std::string());
             }
             return model;
         }),
         5},
        {"a curve line longer than its pattern", "line.zrlp3",
         bytes([] {
             std::string pattern = PatternWithEmptyNotes(10, 0);
             for (int i = 0; i < 12; ++i) {
                 pattern += Field(9, std::string());
             }
             return ModelHead() + SingTrackEntry(Field(8, pattern));
         }),
         5},
        {"a 1 MB marker", "mark.zrlp3",
         bytes([] { return ModelHead() + Field(18, Field(2, std::string(1 << 20, 'm'))); }), 5},
        {"700 MB score JSON", "score.json", [](const QString& path) { WriteSparse(path, qint64{700} << 20); }, 3},
        {"2 GB native file", "huge.zrlp3", [](const QString& path) { WriteSparse(path, qint64{2} << 30); }, 5},
        {"100 MB legacy file", "old.zrlp", [](const QString& path) { WriteSparse(path, qint64{100} << 20); }, 5},
    };
    for (const Case& c : cases) {
        const QString path = dir_.filePath(c.file);
        c.write(path);
        std::shared_ptr<Work> work;
        error_ = WorksParseError(-1);
        peak_mb_ = PeakGrowthMb([&] { work = ProjectFileManager().OpenProject(path, &error_); });
        EXPECT_EQ(work, nullptr) << c.name;
        EXPECT_EQ(error_.code(), c.code) << c.name;
        EXPECT_LT(peak_mb_, kPeakLimitMb) << c.name;
        QFile::remove(path);
    }
}

TEST_F(HostileFileTest, ScoreJsonTextsAndEntriesAreBoundedLikeTheEditors) {
    // A clef no key lane offers would be kept and saved back.
    QJsonObject score{{"clef", QString(kMaxTextLength, QLatin1Char('C'))},
                      {"utterances", QJsonArray{QJsonValue(QJsonArray{QJsonObject{{"pinyin", "la"}}})}}};
    EXPECT_EQ(ProjectFileManager().ImportScoreJson(QJsonDocument(score).toJson(), &error_), nullptr);
    EXPECT_EQ(error_.code(), 5);
    score["clef"] = QStringLiteral("G");
    EXPECT_NE(ProjectFileManager().ImportScoreJson(QJsonDocument(score).toJson(), &error_), nullptr);
    EXPECT_EQ(error_.code(), 0);
    // Bytes past the cap are refused whatever they hold, without a parse.
    EXPECT_EQ(ProjectFileManager().ImportScoreJson(QByteArray((16 << 20) + 1, ' '), &error_), nullptr);
    EXPECT_EQ(error_.code(), 3);
}

// Every reader hands over only works the save accepts; within the bounds a work saves and opens.
TEST_F(HostileFileTest, WorksAtTheBoundsSaveAndOpenAgain) {
    proto::AppModel model = ModelWithSignature(4, 4);
    for (int i = 0; i < kMaxTrackCount; ++i) {
        proto::SingingTrack track;
        track.set_name(std::string(static_cast<size_t>(kMaxTextLength), 'n'));
        model.add_track_list()->PackFrom(track);
    }
    const auto work = OpenModel(model);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(FindBrokenLimit(*work), WorkLimit::kNone);
    const QString path = dir_.filePath(QStringLiteral("again.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    EXPECT_NE(ProjectFileManager().OpenProject(path, &error_), nullptr);
    EXPECT_EQ(error_.code(), 0);

    // One track more, or one character more, and the save refuses rather than write a file the
    // loader would refuse; the file that was there stays.
    work->GetTrack(0)->set_name(QString(kMaxTextLength + 1, QLatin1Char('n')));
    EXPECT_EQ(FindBrokenLimit(*work), WorkLimit::kText);
    EXPECT_FALSE(ProjectFileManager::SaveProject(work, path));
    EXPECT_NE(ProjectFileManager().OpenProject(path, &error_), nullptr);
}

// 100,000 tempo points once took six minutes: each was added with a scan and a full sort. The
// list is built in one pass; the time is measured by the timeline benchmark.
TEST_F(HostileFileTest, LongTimelineListsLoadInOrderWithTheFirstPointOfEachPosition) {
    proto::AppModel model = ModelWithSignature(4, 4);
    model.clear_tempo_list();
    for (int i = 0; i < 100000; ++i) {
        auto* tempo = model.add_tempo_list();
        tempo->set_pos((100000 - i) * 10);  // descending, first at tick 0 by the loader's rule
        tempo->set_tempo(6000 + i % 100);
    }
    auto* again = model.add_tempo_list();  // a second point at a taken position loses
    again->set_pos(500);
    again->set_tempo(30000);
    for (int i = 0; i < 3; ++i) {
        auto* mark = model.add_mark_list();
        mark->set_pos(960 * (2 - i % 2));
        mark->set_mark(std::to_string(i));
    }
    const auto work = OpenModel(model);
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(work->GetTempoCount(), 100000);
    for (int i = 1; i < work->GetTempoCount(); ++i) {
        ASSERT_LT(work->GetTempo(i - 1)->pos(), work->GetTempo(i)->pos());
    }
    EXPECT_EQ(work->GetTempo(0)->bpm(), 60.0f);
    EXPECT_NE(work->GetTempoByTick(500)->bpm(), 300.0f);
    // Start times as the one-by-one inserts computed them: 10 ticks at 60.xx BPM each.
    const auto last = work->GetTempo(work->GetTempoCount() - 1);
    EXPECT_GT(last->start_second(), 0.0);
    EXPECT_DOUBLE_EQ(work->TickToSecond(last->pos()), last->start_second());
    ASSERT_EQ(work->GetMarkCount(), 2);
    EXPECT_EQ(work->GetMark(0)->mark(), QStringLiteral("1"));
    EXPECT_EQ(work->GetMark(1)->mark(), QStringLiteral("0"));

    model.clear_tempo_list();
    for (int i = 0; i <= kMaxTimelinePoints; ++i) {
        model.add_tempo_list()->set_tempo(12000);
    }
    ExpectRefusedCheaply(OpenModel(model), "more tempo points than a work holds");
}

// Every refused native file used to say "proto解析错误", whatever was wrong with it.
TEST_F(HostileFileTest, RefusedNativeFilesSayWhatIsWrong) {
    using Detail = WorksParseError::Detail;
    proto::AppModel saved = ModelWithPattern(0, 1920);
    const std::string work_bytes = saved.SerializeAsString();
    proto::AppModel newer = saved;
    newer.set_version("3.0.4");
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        Detail detail;
        QString reason;
    };
    const Case cases[] = {
        {"zero bytes", std::string(), 5, Detail::kNotWorkFile, QStringLiteral("不是作品文件")},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 5, Detail::kNotWorkFile,
         QStringLiteral("不是作品文件")},
        {"text", "not a project", 5, Detail::kNotWorkFile, QStringLiteral("不是作品文件")},
        {"a saved work cut short", work_bytes.substr(0, work_bytes.size() - 3), 5, Detail::kDamaged,
         QStringLiteral("文件已损坏")},
        {"a version without tempo", Field(2, "3.0.3"), 5, Detail::kDamaged, QStringLiteral("文件已损坏")},
        {"a newer version", newer.SerializeAsString(), 6, Detail::kNone,
         QStringLiteral("作品来自更新版本的编辑器，请升级后打开")},
        {"more tracks than a work holds",
         [] {
             std::string model = ModelHead();
             for (int i = 0; i <= kMaxTrackCount; ++i) {
                 model += SingTrackEntry(std::string());
             }
             return model;
         }(),
         5, Detail::kBeyondLimits, QStringLiteral("超出最大轨道限制")},
    };
    for (const Case& c : cases) {
        const QString path = dir_.filePath(QStringLiteral("case.zrlp3"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        file.close();
        error_ = WorksParseError(-1);
        EXPECT_EQ(ProjectFileManager().OpenProject(path, &error_), nullptr) << c.name;
        EXPECT_EQ(error_.code(), c.code) << c.name;
        EXPECT_EQ(error_.detail(), c.detail) << c.name;
        EXPECT_EQ(ProjectFileManager::GetErrorReason(error_), c.reason) << c.name;
    }
    WriteSparse(dir_.filePath(QStringLiteral("huge.zrlp3")), qint64{2} << 30);
    EXPECT_EQ(ProjectFileManager().OpenProject(dir_.filePath(QStringLiteral("huge.zrlp3")), &error_), nullptr);
    EXPECT_EQ(ProjectFileManager::GetErrorReason(error_), QStringLiteral("文件过大"));
}

// ---------------------------------------------------------------------------------------------
// The shared bounds

TEST(LoadLimitsTest, BoundsAtTheirEdges) {
    const auto refused = [](const std::function<void()>& check) {
        try {
            check();
        } catch (const WorksParseError& e) {
            return e.code() == WorksParseError::kProtoParseFailed;
        }
        return false;
    };
    EXPECT_FALSE(refused([] { CheckTicks(kMaxWorkTicks); }));
    EXPECT_FALSE(refused([] { CheckTicks(-kMaxWorkTicks); }));
    EXPECT_TRUE(refused([] { CheckTicks(kMaxWorkTicks + 1LL); }));
    EXPECT_TRUE(refused([] { CheckTicks(-kMaxWorkTicks - 1LL); }));

    // Two patterns of the longest work fit the total; one tick more does not.
    qint64 total = 0;
    EXPECT_FALSE(refused([&] { CountPatternTicks(kMaxWorkTicks, &total); }));
    EXPECT_FALSE(refused([&] { CountPatternTicks(kMaxWorkTicks, &total); }));
    EXPECT_TRUE(refused([&] { CountPatternTicks(1, &total); }));
    qint64 fresh = 0;
    EXPECT_TRUE(refused([&] { CountPatternTicks(-1, &fresh); }));
    EXPECT_TRUE(refused([&] { CountPatternTicks(kMaxWorkTicks + 1LL, &fresh); }));
}

// An allocation that fails part way through a load is the load's failure, not a crash.
TEST(LoadLimitsTest, OutOfMemoryBecomesTheLoadsFailureCode) {
    WorksParseError error(-1);
    const auto work = RunBoundedLoad([]() -> std::shared_ptr<Work> { throw std::bad_alloc(); }, &error);
    EXPECT_EQ(work, nullptr);
    EXPECT_EQ(error.code(), WorksParseError::kProtoParseFailed);

    EXPECT_NE(RunBoundedLoad([] { return std::make_shared<Work>(); }, &error), nullptr);
    EXPECT_EQ(error.code(), WorksParseError::kNoError);
}

}  // namespace
}  // namespace zerlin
