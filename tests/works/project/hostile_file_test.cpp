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

#include "works/bean/work.h"
#include "works/project/internal/load_limits.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

using testing::LegacyProjectSpec;
using testing::LegacyTrackSpec;

// ---------------------------------------------------------------------------------------------
// Peak memory of one call, from the kernel's high-water mark of this process.

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// How far the resident size rose above its level at the start of the call, in MB; -1 when the
// kernel cannot reset the mark.
long PeakGrowthMb(const std::function<void()>& call) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";  // resets the peak to the current resident size
        if (!clear.good()) {
            return -1;
        }
    }
    const long before = StatusKb("VmRSS:");
    call();
    return (StatusKb("VmHWM:") - before) / 1024;
}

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
        {"huge measure count", {{"n_measure", 2147483647}, {"utterances", QJsonArray{QJsonArray{QJsonObject{}}}}}},
        {"note past the longest work",
         {{"utterances", QJsonArray{QJsonArray{QJsonObject{{"position", 0}},
                                               QJsonObject{{"position", 100000}, {"duration", 1}}}}}}},
        {"33 beats a bar", {{"n_beats_one_measure", 33}, {"utterances", QJsonArray{QJsonArray{QJsonObject{}}}}}},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QJsonDocument(c.score).toJson(QJsonDocument::Compact);
        std::shared_ptr<Work> work;
        peak_mb_ = PeakGrowthMb([&] { work = ProjectFileManager().ImportScoreJson(bytes, &error_); });
        ExpectRefusedCheaply(work, c.name);
    }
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
