// A tempo edit under which an audio clip would outgrow the longest work is refused: the document
// neither runs nor keeps it and hands its reason back, for the screen that made it to show.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <vector>

#include "document/document.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/edit_test_work.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"
#include "works/bean/work_limits.h"

namespace zerlin::test {
namespace {

TEST(SongTempoRefusalTest, ARefusedEditLeavesTheWorkAndTheHistoryAsTheyWere) {
    const EditTestWork made;
    const auto work = made.work;
    auto clips = std::make_shared<AudioTrack>();
    work->AddTrack(clips);
    // As the engine leaves a placed clip: 4000 s, 3,840,000 ticks at 120 BPM; at 400 BPM it would
    // pass the longest work, at 200 BPM not.
    auto clip = std::make_shared<AudioPattern>(QStringLiteral("/nonexistent/clip.wav"), QStringLiteral("clip"), 0,
                                               4000 * 960, 0, 4000 * 960);
    clip->set_real_dur_seconds(4000.0);
    clip->set_play_dur_seconds(4000.0);
    clips->AddPattern(clip);
    Document document;
    (void)document.SetWork(work);
    int tempo_told = 0;
    const auto listening = QObject::connect(&document, &Document::Changed, [&](const ModelNotice& notice) {
        tempo_told += notice.what == ModelNotice::What::kTempoChanged ? 1 : 0;
    });

    struct Case {
        float bpm;
        QString refusal;
        float bpm_after;
        int steps;
        int told;
    };
    const Case cases[] = {
        {400.0f, WorkLimitText(WorkLimit::kPatternLength), 120.0f, 0, 0},
        {200.0f, QString(), 200.0f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        auto* command = new SongTempoEditCommand(document);
        command->RecordTempos(true);
        work->ModifyTempo(0, c.bpm);
        command->RecordTempos(false);
        EXPECT_EQ(command->Refusal(), c.refusal);
        EXPECT_EQ(document.Execute(command), c.refusal);
        ASSERT_EQ(work->GetTempoCount(), 1);
        EXPECT_EQ(work->GetTempo(0)->bpm(), c.bpm_after);
        EXPECT_EQ(document.count(), c.steps);
        EXPECT_EQ(tempo_told, c.told);
    }
    QObject::disconnect(listening);
}

}  // namespace
}  // namespace zerlin::test
