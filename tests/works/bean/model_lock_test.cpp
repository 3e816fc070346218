// The work's model lock: the GUI thread edits under the exclusive lock while a rendering thread
// reads the same work under the shared lock. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "ai/engine/fragment_feature.h"
#include "works/bean/audio_fragment.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

TEST(ModelLockTest, CopiedWorkGetsALockOfItsOwn) {
    Work work;
    std::unique_lock hold(work.model_mutex());
    Work copy(work);
    Work assigned;
    assigned = work;
    std::unique_lock copy_hold(copy.model_mutex(), std::try_to_lock);
    std::shared_lock assigned_hold(assigned.model_mutex(), std::try_to_lock);
    EXPECT_TRUE(copy_hold.owns_lock());
    EXPECT_TRUE(assigned_hold.owns_lock());
    EXPECT_FALSE(work.model_mutex().try_lock_shared());
}

// The rendering side reads tempo, tracks, notes, curves and the pattern's range while the GUI
// thread changes all of them. Under the shared lock every read sees one whole edit: the curves
// always span the pattern's current range.
TEST(ModelLockTest, RenderingReadsSeeWholeEditsWhileTheGuiThreadEdits) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    auto track = std::make_shared<SingTrack>();
    work->AddTrack(track);
    auto pattern = std::make_shared<SingPattern>(0, 1920);
    track->AddPattern(pattern);
    auto note = std::make_shared<Note>(0, 480, 60);
    pattern->AddNote(note);
    work->ResetParams();

    auto fragment = std::make_shared<FragmentFeature>();
    fragment->pattern_id() = pattern->pattern_id();
    fragment->set_real_pos(0);
    fragment->set_real_dur(1920);
    auto syllable = std::make_shared<SyllableFeature>();
    syllable->notes().append(std::make_shared<NoteFeature>(0, 60));
    syllable->phone_ids() = {20, 21, 22};
    syllable->set_source_note(note.get());
    fragment->syllables().append(syllable);
    auto reply = std::make_shared<ZW::Singing::MetadataReply>();
    for (int i = 0; i < 200; ++i) {
        reply->add_f0s(261.6f);
        reply->add_energy(0.5f);
    }
    fragment->set_base_metadata_reply(reply);
    fragment->set_addition_metadata_reply(reply);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread renderer([&] {
        while (!stop) {
            std::shared_lock lock(work->model_mutex());
            const int dur = pattern->real_dur();
            if (pattern->curves()->GetCurve(CurveContainer::kVolumeCurve).size() != dur + 1) {
                ++torn;
            }
            work->ResetParams();
            work->ApplyBaseMetadata(fragment);
            work->ApplyAdditionMetadata(fragment);
            work->GetEditedParamNames();
            pattern->ResampleCurves(work, 0.0, 1.0, 0.005);
            pattern->MakeAudioFragment(work, CurveContainer::kVolumeCurve);
            double cursor = 0.0;
            int gaps = 0;
            pattern->AddFragmentSegment(*work, 1, 0.1, 0.5, cursor, gaps, true);
            ++reads;
        }
    });

    // The GUI thread: each change under the exclusive lock, as the undo commands make them.
    for (int round = 0; round < 300 || (reads < 20 && round < 100000); ++round) {
        std::unique_lock lock(work->model_mutex());
        pattern->set_real_dur(round % 2 == 0 ? 3840 : 1920);
        work->ModifyTempo(0, round % 2 == 0 ? 90.0f : 120.0f);
        work->UpdateTempoTime();
        QList<float>& volume = pattern->curves()->GetCurve(CurveContainer::kVolumeCurve);
        volume[round % volume.size()] = 0.5f;
        if (round % 3 == 0) {
            pattern->AddNote(std::make_shared<Note>(960 + round, 240, 62));
        } else if (pattern->GetNoteCount() > 1) {
            pattern->RemoveNote(pattern->GetNote(pattern->GetNoteCount() - 1));
        }
    }
    stop = true;
    renderer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace zerlin
