// Undo commands change the model under its exclusive lock while a rendering thread reads the same
// work under the shared lock. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "edit/command/note_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

using UndoModelLockTest = UndoFixture;

TEST_F(UndoModelLockTest, RenderingReadsSeeWholeCommandsWhileTheStackMoves) {
    auto* geometry = new PatternGeometryCommand(*CurrentDocument(), pattern_a);
    geometry->SetOldGeometry(0, 1920, 0, 1920);
    // Both geometries keep the real start equal to the play start (0 and 0, then 480 and 480), so
    // a reader that finds the two apart has caught a command half done.
    geometry->SetNewGeometry(480, 3840, 480, 3000);
    Push(geometry);
    Push(new NoteChangedCommand(*CurrentDocument(), piano.opened(), std::make_shared<Note>(1440, 240, 64)));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread renderer([&] {
        while (!stop) {
            std::shared_lock lock(work->model_mutex());
            const bool range_whole = pattern_a->GetCurve(CurveContainer::kVolumeCurve).size() == pattern_a->real_dur() + 1 &&
                                     pattern_a->real_pos() == pattern_a->play_pos();
            // The last note ends at 1440 + 240 = 1680, or at 1440 without the added note. Both fit
            // the shorter real length of 1920, whichever commands are applied.
            int notes_end = 0;
            for (int i = 0; i < pattern_a->GetNoteCount(); ++i) {
                notes_end = std::max(notes_end, pattern_a->GetNote(i)->start_pos() + pattern_a->GetNote(i)->width_pos());
            }
            if (!range_whole || notes_end > pattern_a->real_dur()) {
                ++torn;
            }
            ++reads;
        }
    });
    // Runs at least 200 rounds and goes on until the renderer has read 20 times, so a slowly
    // starting thread cannot let the test pass unread. Each round ends with both commands applied.
    for (int i = 0; i < 200 || reads < 20; ++i) {
        Undo();
        Undo();
        Redo();
        Redo();
    }
    stop = true;
    renderer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(stack()->index(), 2);
}

}  // namespace
}  // namespace zerlin::test
