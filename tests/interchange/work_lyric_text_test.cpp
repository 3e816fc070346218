// The lyric text of the open work that goes with the AI-content label.
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/document.h"
#include "interchange/work_lyric_text.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// Lays the notes end to end at 0, 480, 960 and so on, so the order of the list is also their order
// in time.
std::shared_ptr<SingPattern> Pattern(const QString& name, std::initializer_list<std::pair<const char*, const char*>> notes) {
    auto pattern = std::make_shared<SingPattern>(0, 1920);
    pattern->set_name(name);
    int start = 0;
    for (const auto& [lyric, pronunciation] : notes) {
        auto note = std::make_shared<Note>(start, 480, 60);
        note->set_lyric(QString::fromUtf8(lyric));
        note->SetPronunciation(QString::fromUtf8(pronunciation));
        pattern->AddNote(note);
        start += 480;
    }
    return pattern;
}

std::shared_ptr<SingTrack> Track(std::initializer_list<std::shared_ptr<SingPattern>> patterns) {
    auto track = std::make_shared<SingTrack>(QStringLiteral("#FF3A3A"), QStringLiteral("singer"));
    for (const auto& pattern : patterns) {
        track->AddPattern(pattern);
    }
    return track;
}

// One work and the text expected from it. The field what becomes the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct LyricCase {
    const char* what;
    std::function<void(Work&)> build;
    const char* expected;
};

class WorkLyricText : public ::testing::TestWithParam<LyricCase> {};

// Each pattern that counts gives a space, its name, a colon, two spaces and then
// lyric=pronunciation pairs parted by single spaces. A pattern without a name appears as 未命名.
TEST_P(WorkLyricText, JoinsTheDebugTextOfEverySingingPatternWithNotes) {
    auto work = std::make_shared<Work>();
    GetParam().build(*work);
    Document document;
    (void)document.SetWork(work);
    EXPECT_EQ(CollectWorkLyricText(document), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Works, WorkLyricText,
    ::testing::Values(
        LyricCase{"UnnamedPattern", [](Work& w) { w.AddTrack(Track({Pattern("", {{"你", "ni"}})})); }, " 未命名:  你=ni"},
        LyricCase{"NoTracks", [](Work&) {}, ""},
        LyricCase{"PatternsWithoutNotes",
                  [](Work& w) {
                      // Having a name is not enough: pattern A holds no notes, so not even its
                      // name may appear and the whole text stays empty.
                      w.AddTrack(Track({Pattern("A", {}), Pattern("", {})}));
                      w.AddTrack(Track({}));
                  },
                  ""},
        LyricCase{"TracksInOrderAudioAndEmptyPatternsLeftOut",
                  [](Work& w) {
                      // The empty pattern and the audio track stand between the two sung patterns,
                      // so a stray name or extra space from either would show up in the middle of
                      // the expected text.
                      w.AddTrack(Track({Pattern("主歌", {{"你", "ni"}, {"好", "hao"}}), Pattern("空", {})}));
                      auto audio = std::make_shared<AudioTrack>();
                      audio->AddPattern(std::make_shared<AudioPattern>("/tmp/a.wav", "伴奏", 0, 1920, 0, 1920));
                      w.AddTrack(audio);
                      w.AddTrack(Track({Pattern("hook", {{"love", "love"}})}));
                  },
                  " 主歌:  你=ni 好=hao hook:  love=love"}),
    [](const ::testing::TestParamInfo<LyricCase>& info) { return std::string(info.param.what); });

// No SetWork call comes first, so the collector has to cope with a document that holds no work.
// The cases above run under the suite name Works/WorkLyricText, so the shared name does not clash.
TEST(WorkLyricText, IsEmptyWithoutAnOpenWork) {
    const Document document;
    EXPECT_EQ(CollectWorkLyricText(document), QString());
}

}  // namespace
}  // namespace zerlin
