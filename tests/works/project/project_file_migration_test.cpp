/*
 * Opens project files marked with older version numbers and checks which values loading converts
 * and which it leaves alone. Each test builds a message, writes it to a temporary folder through
 * the fixture, opens it with ProjectFileManager and looks at the resulting Work. Versions on both
 * sides of a change are loaded with the same content, so any difference comes from the version
 * number alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace zerlin {
namespace {

// Copies the curve into a vector so that it can be compared with the expected vectors in the test
// tables.
std::vector<float> MigratedValues(const QList<float>& list) { return {list.begin(), list.end()}; }

// Version migration as a load runs it.

proto::AppModel OldModel(const char* version) {
    proto::AppModel model;
    // An empty string counts as no version, and loading treats such a file as an old one. The
    // tempo and beat below are there because a file without a valid tempo and beat is refused.
    model.set_version(version);
    auto* tempo = model.add_tempo_list();
    tempo->set_tempo(12000);
    auto* beat = model.add_beat_list();
    beat->mutable_beat_size()->set_numerator(4);
    beat->mutable_beat_size()->set_denominator(4);
    return model;
}

void AddLine(google::protobuf::RepeatedPtrField<proto::LineParamNode>* line, std::initializer_list<float> values) {
    // Points go on consecutive ticks from 0. Lines are stored in absolute ticks, so this only
    // suits a pattern that starts at 0.
    int pos = 0;
    for (float v : values) {
        auto* node = line->Add();
        node->set_pos(pos++);
        node->set_value(v);
    }
}

class HandleVersionDiffTest : public ::testing::Test {
protected:
    std::shared_ptr<Work> Load(const proto::AppModel& model) {
        const QString path = dir_.filePath("old.zrlp3");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(model.SerializeAsString()));
        // Closing writes out the buffered bytes; without it the manager could read an incomplete
        // file.
        file.close();
        WorksParseError error(-1);
        auto work = ProjectFileManager().OpenProject(path, &error);
        // Old versions must load without an error, so this is checked for each model and not in
        // the tests.
        EXPECT_EQ(error.code(), 0);
        return work;
    }
    // Neither cast is checked, so the model must have a sing track with a pattern as its first
    // track.
    static std::shared_ptr<SingPattern> FirstPattern(const std::shared_ptr<Work>& work) {
        return std::dynamic_pointer_cast<SingPattern>(
            std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(0))->GetPattern(0));
    }
    QTemporaryDir dir_;
};

struct KeyCase {
    const char* name;
    const char* version;
    std::vector<const char*> keys;
    // Only the first key's text is compared; for the others the test checks just that their number
    // stays the same.
    const char* first_key_after;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class OldKeyTest : public HandleVersionDiffTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(OldKeyTest, SingleCMajorMeansNoKey) {
    proto::AppModel model = OldModel(GetParam().version);
    int bar = 0;
    for (const char* key : GetParam().keys) {
        auto* tone = model.add_tone_list();
        tone->set_pos(bar);
        tone->set_tone(key);
        // Keys are placed four bars apart, the first at bar 0.
        bar += 4;
    }
    const auto work = Load(model);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetTone(0)->tone(), QString::fromUtf8(GetParam().first_key_after));
    EXPECT_EQ(work->GetToneCount(), static_cast<int>(GetParam().keys.size()));
}

// Before 3.0.3, C大调 as the only key becomes "-", and a missing version counts as before. With a
// second key, with a different key, or in a 3.0.3 file, the text stays as stored.
INSTANTIATE_TEST_SUITE_P(Cases, OldKeyTest,
                         ::testing::Values(KeyCase{"Old", "3.0.2", {"C大调"}, "-"},
                                           KeyCase{"NoVersion", "", {"C大调"}, "-"},
                                           KeyCase{"TwoKeys", "3.0.2", {"C大调", "D大调"}, "C大调"},
                                           KeyCase{"OtherKey", "3.0.2", {"D大调"}, "D大调"},
                                           KeyCase{"Current", "3.0.3", {"C大调"}, "C大调"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(HandleVersionDiffTest, RapTypeTwoBecomesOneBeforeCurrentVersion) {
    for (const auto& [version, expected] : {std::pair{"3.0.0", 1}, std::pair{"3.0.2", 1}, std::pair{"3.0.3", 2}}) {
        proto::AppModel model = OldModel(version);
        proto::SingingTrack track;
        // Needed because patterns on other tracks load with rap type -1 whatever is stored.
        track.set_is_rap_track(true);
        track.add_pattern_list()->set_rap_type(2);
        model.add_track_list()->PackFrom(track);
        const auto work = Load(model);
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(FirstPattern(work)->rap_type(), expected) << version;
    }
}

TEST_F(HandleVersionDiffTest, VolumeScaleChangesOnlyForTheFirstVersion) {
    // For 3.0.0 or no version, 50 becomes 1.0 and 100 becomes 2.0, a fiftieth of the stored value,
    // while 0.5 becomes -1. From 3.0.1 on, the values stay as they are. The pattern is 2 ticks
    // long, which gives the three curve points compared here.
    for (const auto& [version, after] : {std::pair{"3.0.0", std::vector<float>{-1, 1.0f, 2.0f}},
                                         std::pair{"", std::vector<float>{-1, 1.0f, 2.0f}},
                                         std::pair{"3.0.1", std::vector<float>{0.5f, 50, 100}}}) {
        proto::AppModel model = OldModel(version);
        proto::SingingTrack track;
        proto::SingingPattern* pattern = track.add_pattern_list();
        pattern->set_real_dur(2);
        AddLine(pattern->mutable_edited_volume_line(), {0.5f, 50, 100});
        model.add_track_list()->PackFrom(track);
        const auto work = Load(model);
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(MigratedValues(FirstPattern(work)->CopyCurve(2)), after) << version;
    }
}

TEST_F(HandleVersionDiffTest, BakedVibratoChangesOnlyItsRange) {
    auto model_with_vibrato = [](const char* version) {
        proto::AppModel model = OldModel(version);
        proto::SingingTrack track;
        proto::SingingPattern* pattern = track.add_pattern_list();
        pattern->set_real_pos(1920);
        pattern->set_real_dur(1920);
        pattern->set_play_dur(1920);
        auto* start = pattern->add_edited_pitch_line();
        start->set_pos(1920);
        start->set_value(60.5f);
        auto* end = pattern->add_edited_pitch_line();
        end->set_pos(1920 + 1920);
        end->set_value(60.5f);
        proto::Note* note = pattern->add_note_list();
        // The note starts 480 ticks into the pattern and is 480 wide. Its vibrato runs from 0.25
        // to 0.75 of that width, so from 480 + 120 = 600 to 480 + 360 = 840, the limits checked
        // below.
        note->set_start_pos(480);
        note->set_width_pos(480);
        note->set_key_index(60);
        proto::Vibrato* v = note->mutable_vibrato();
        v->set_start(0.25f);
        v->set_end(0.75f);
        v->set_frequency(6);
        v->set_amplitude(1);
        v->set_attack_x(0.2f);
        v->set_attack_y(1);
        v->set_release_x(0.2f);
        v->set_release_y(1);
        model.add_track_list()->PackFrom(track);
        return model;
    };
    const auto baked = Load(model_with_vibrato("3.0.0"));
    const auto kept = Load(model_with_vibrato("3.0.1"));
    ASSERT_TRUE(baked && kept);
    const QList<float> a = FirstPattern(baked)->CopyCurve(0);
    const QList<float> b = FirstPattern(kept)->CopyCurve(0);
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            ++changed;
            EXPECT_GE(i, 600);
            EXPECT_LE(i, 840);
        }
    }
    // Without this the test would also pass if nothing had been changed. The range has 241 points,
    // and a few may keep their value where the vibrato adds nothing.
    EXPECT_GT(changed, 200);
    EXPECT_TRUE(FirstPattern(kept)->GetNote(0)->HasVibrato());  // kept as parameters, not baked
}

}  // namespace
}  // namespace zerlin
