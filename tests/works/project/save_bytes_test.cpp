// The save writes the curve lines straight from the curves instead of building the file's
// message; its files must be the very bytes of the message WorkToModel builds, serialised.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/bean/work_limits.h"
#include "works/project/internal/model_scan.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace zerlin {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();
constexpr float kHuge = std::numeric_limits<float>::max();

std::shared_ptr<Work> BaseWork() {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("-"));
    return work;
}

// A work of one singing track holding one pattern at `real_pos` whose three curves `draw` fills.
std::shared_ptr<Work> CurveWork(int real_pos, int length, const std::function<void(SingPattern&)>& draw) {
    auto work = BaseWork();
    auto track = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer"));
    auto pattern = std::make_shared<SingPattern>(real_pos, length);
    pattern->AddNote(std::make_shared<Note>(0, 240, 60));
    draw(*pattern);
    track->AddPattern(pattern);
    work->AddTrack(track);
    return work;
}

void Fill(SingPattern& pattern, int curve, int from, int to, float value) {
    for (int i = from; i < to; ++i) pattern.GetCurve(curve)[i] = value;
}

// Values at the edges of each curve's rule and of the float encoding, side by side so that runs
// open and close on each of them: -0.0 and denormals keep their bits, 0 and 1 are the energy
// bounds, -1 and just above it the volume's, infinities and NaN are never stored.
const float kEdgeValues[] = {0.0f,  -0.0f, kTiny, -kTiny, 1.0f, 1.0000001f, -1.0f, -0.9999999f, -0.5f,
                             kHuge, kInf,  -kInf, kNaN,   60.5f, 0.0f,      -2.0f, 0.25f,      -1.0f};

std::shared_ptr<Work> EdgeValueWork(int real_pos) {
    return CurveWork(real_pos, 400, [](SingPattern& p) {
        for (int c = 0; c < 3; ++c) {
            int i = 0;
            for (const float v : kEdgeValues) {
                // Each value alone, then twice in a row, then in front of a gap.
                p.GetCurve(c)[i] = v;
                p.GetCurve(c)[i + 2] = v;
                p.GetCurve(c)[i + 3] = v;
                i += 6;
            }
        }
    });
}

// Every field the file keeps, away from its default, on both kinds of track, with texts that need
// more than one byte per character and lists long enough for multi-byte lengths.
std::shared_ptr<Work> EveryFieldWork() {
    auto work = BaseWork();
    work->AddTempo(1920, 87.25f);
    work->AddBeat(4, 3, 8);
    work->AddTone(8, QStringLiteral("C大调"));
    for (int i = 0; i < 40; ++i) work->AddMark(960 * (i + 1), QStringLiteral("副歌 %1").arg(i));
    work->set_duration(115200);
    work->master().set_volume(-3.5f);
    work->set_piano_cells(16);
    work->set_loop_start(480);
    work->set_loop_end(7680);
    work->set_is_open_adsorb(false);
    work->set_is_triplets(true);
    work->set_is_loop(true);
    work->set_is_last_play(true);

    auto rap = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-a"));
    rap->set_name(QStringLiteral("主唱"));
    rap->set_volume(-2.0f);
    rap->set_pan(-0.25f);
    rap->set_mute(true);
    rap->set_solo(true);
    rap->set_is_reverb_open(true);
    rap->set_reverb_type(3);
    rap->set_reverb_db(-12.0f);
    rap->set_is_rap_track(true);
    auto named = std::make_shared<SingPattern>(QStringLiteral("A段"), 1920, 960, 120, 600);
    named->set_is_mute(true);
    named->set_rap_type(2);
    named->set_sing_method_id(QStringLiteral("method-1"));
    for (int n = 0; n < 30; ++n) {
        auto note = std::make_shared<Note>(n * 30, 30, 40 + n);
        note->set_lyric(QStringLiteral("你"));
        note->SetPronunciation(QStringLiteral("ni"));
        note->set_user_consonant_len(n - 15);
        note->set_user_sp_len(-5);
        note->set_tone(n % 5);
        note->set_left_pitch(61.5f);
        note->set_right_pitch(-0.0f);
        named->AddNote(note);
    }
    Fill(*named, 0, 10, 200, 62.5f);
    Fill(*named, 1, 0, 961, 0.5f);
    Fill(*named, 2, 500, 900, 1.75f);
    rap->AddPattern(named);
    rap->AddPattern(std::make_shared<SingPattern>(7680, 1920));  // unnamed, no notes, no curves
    work->AddTrack(rap);

    auto audio = std::make_shared<AudioTrack>();
    audio->set_name(QStringLiteral("伴奏"));
    auto clip = std::make_shared<AudioPattern>(QStringLiteral("/tmp/伴奏.wav"), QStringLiteral("伴奏"), 0, 19200, 960,
                                               9600);
    clip->set_rising_falling_tone(-2.5f);
    clip->set_is_mute(true);
    audio->AddPattern(clip);
    work->AddTrack(audio);

    // Tracks without patterns, between and after the others.
    work->AddTrack(std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-b")));
    work->AddTrack(std::make_shared<AudioTrack>());
    return work;
}

struct SaveCase {
    const char* name;
    std::function<std::shared_ptr<Work>()> make;
};

std::ostream& operator<<(std::ostream& out, const SaveCase& c) { return out << c.name; }

const SaveCase kSaveCases[] = {
    {"EveryField", EveryFieldWork},
    {"NoTracks", BaseWork},
    {"EmptyCurves", [] { return CurveWork(0, 1000, [](SingPattern&) {}); }},
    // Long enough for track and pattern lengths of three and four bytes, and for ticks whose
    // varints take every size from one to three bytes.
    {"DenseCurves",
     [] {
         return CurveWork(0, 300000, [](SingPattern& p) {
             for (int i = 0; i <= 300000; ++i) {
                 p.GetCurve(0)[i] = 60.0f + std::sin(static_cast<float>(i) * 0.01f);
                 p.GetCurve(1)[i] = 0.5f + 0.5f * std::sin(static_cast<float>(i) * 0.002f);
                 p.GetCurve(2)[i] = 1.0f + 0.5f * std::cos(static_cast<float>(i) * 0.003f);
             }
         });
     }},
    // Short strokes with gaps: runs opened and closed by -1 nodes.
    {"SparseStrokes",
     [] {
         return CurveWork(960, 20000, [](SingPattern& p) {
             for (int i = 0; i <= 20000; ++i) {
                 if (i % 700 < 90) {
                     p.GetCurve(0)[i] = 55.0f;
                     p.GetCurve(1)[i] = 0.0f;
                     p.GetCurve(2)[i] = -0.5f;
                 }
             }
         });
     }},
    {"EdgeValuesFromTickZero", [] { return EdgeValueWork(0); }},
    // Negative ticks: zigzag positions, and tick 0 (a node without its pos field) in the middle.
    {"EdgeValuesAroundTickZero", [] { return EdgeValueWork(-55); }},
    {"FarTicks", [] { return EdgeValueWork(kMaxWorkTicks - 500); }},  // four-byte positions
    // Across the ticks where a position's varint grows or shrinks a byte, either side of 0.
    {"EdgeValuesAcrossOneAndTwoBytePositions", [] { return EdgeValueWork(-100); }},
    {"EdgeValuesAcrossTwoAndThreeBytePositions", [] { return EdgeValueWork(-8250); }},
    {"EdgeValuesAcrossThreeAndFourBytePositions", [] { return EdgeValueWork(1048576 - 200); }},
};

class SaveBytesTest : public ::testing::TestWithParam<SaveCase> {
protected:
    QTemporaryDir dir_;
};

TEST_P(SaveBytesTest, FileIsTheSerialisedModel) {
    ASSERT_TRUE(dir_.isValid());
    const std::shared_ptr<Work> work = GetParam().make();
    const QString path = dir_.filePath(QStringLiteral("作品.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));

    proto::AppModel model;
    ProjectFileManager::WorkToModel(work, path.toStdString(), &model);
    std::string expected;
    ASSERT_TRUE(model.SerializeToString(&expected));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string saved = file.readAll().toStdString();
    ASSERT_EQ(saved.size(), expected.size());
    // The first differing byte, rather than megabytes of both.
    size_t first = 0;
    while (first < saved.size() && saved[first] == expected[first]) ++first;
    EXPECT_EQ(first, saved.size()) << "files differ from byte " << first;

    // Nothing else is left in the folder.
    file.close();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("作品.zrlp3")});
}

INSTANTIATE_TEST_SUITE_P(Works, SaveBytesTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The loader takes files up to the largest the writer makes for a work at every bound, reckoned
// per element: each element written at its widest (negative numbers, the farthest ticks, the
// longest texts) must stay within its share of that reckoning, or a work the editor saves would
// not open.
TEST(SaveBytesTest, ElementsAtTheirWidestStayWithinTheLargestFileReckoned) {
    const QString text(kMaxTextLength, QChar(0x4E2D));  // three bytes each in the file
    auto work = BaseWork();
    work->AddMark(kMaxWorkTicks, text);
    work->ModifyTone(0, text);
    auto track = std::make_shared<SingTrack>(text, text);
    track->set_name(text);
    track->set_volume(-kHuge);
    track->set_pan(-kHuge);
    track->set_reverb_type(-1);
    track->set_reverb_db(-kHuge);
    track->set_is_rap_track(true);
    constexpr int kTicks = 50;
    auto pattern = std::make_shared<SingPattern>(text, kMaxWorkTicks - kTicks, kTicks, kTicks, -1);
    pattern->set_sing_method_id(text);
    pattern->set_rap_type(-1);
    for (int i = 0; i < 3; ++i) {
        auto note = std::make_shared<Note>(-kMaxWorkTicks, -kMaxWorkTicks, -1);
        note->set_lyric(text);
        note->SetPronunciation(text);
        note->set_user_consonant_len(-1);
        note->set_user_sp_len(-1);
        note->set_tone(-1);
        note->set_left_pitch(-kHuge);
        note->set_right_pitch(-kHuge);
        pattern->AddNote(note);
    }
    for (int curve = 0; curve < 3; ++curve) {
        Fill(*pattern, curve, 0, kTicks + 1, 0.5f);  // a node on every tick of all three lines
    }
    track->AddPattern(pattern);
    work->AddTrack(track);
    auto audio = std::make_shared<AudioTrack>();
    audio->set_name(text);
    audio->AddPattern(std::make_shared<AudioPattern>(text, text, -kMaxWorkTicks, kMaxWorkTicks, -1, -1));
    work->AddTrack(audio);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(text.left(40) + QStringLiteral(".zrlp3"));  // the saved path is written too
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    qint64 texts = 0;
    for (const QString& each : {text, text}) {  // mark, tone
        texts += each.toUtf8().size();
    }
    texts += 5 * text.toUtf8().size() + 3 * 2 * text.toUtf8().size() + 3 * text.toUtf8().size();
    const qint64 reckoned = kMaxModelHeadBytes + 2 * kMaxTrackBytes + 2 * kMaxPatternBytes + 3 * kMaxNoteBytes +
                            2 * kMaxTimelinePointBytes + 3 * (kTicks + 1) * kMaxCurveNodeBytes + texts;
    EXPECT_LE(QFile(path).size(), reckoned);
    EXPECT_LT(reckoned, kMaxProjectFileBytes);
}

}  // namespace
}  // namespace zerlin
