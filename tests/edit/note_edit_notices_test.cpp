// Note commands run on their own, with no piano roll and no undo stack: they change the model and
// tell what they changed, and whoever shows the notes does the rest from those notices.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QObject>
#include <QUndoCommand>

#include <memory>
#include <vector>

#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/note_geometry_command.h"
#include "edit/edit_test_work.h"
#include "models/rendering/singing_queue.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using What = ModelNotice::What;

class NoteEditNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const EditTestWork made;
        work = made.work;
        track = made.track;
        pattern = made.pattern;
        low = std::make_shared<Note>(0, 480, 60);
        high = std::make_shared<Note>(960, 480, 64);
        pattern->AddNote(low);
        pattern->AddNote(high);
        (void)document.SetWork(work);
        // The process-wide queue follows the works centre's document; here it hears this one.
        SingingQueue::GetInstance()->Follow(&document);
        listening = QObject::connect(&document, &Document::Changed,
                                     [this](const ModelNotice& notice) { heard.push_back(notice); });
    }

    void TearDown() override {
        QObject::disconnect(listening);
        SingingQueue::GetInstance()->Clear();
        SingingQueue::GetInstance()->Follow(CurrentDocument());
    }

    /// What was heard since the last call, as (what, note) pairs; every notice must name the
    /// edited pattern.
    std::vector<std::pair<What, std::shared_ptr<Note>>> Heard() {
        std::vector<std::pair<What, std::shared_ptr<Note>>> out;
        for (const auto& notice : heard) {
            EXPECT_EQ(notice.pattern, pattern);
            out.emplace_back(notice.what, notice.note);
        }
        heard.clear();
        return out;
    }

    Document document;
    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern;
    std::shared_ptr<Note> low;
    std::shared_ptr<Note> high;
    std::vector<ModelNotice> heard;
    QMetaObject::Connection listening;
};

// A pitch and place edit: redo, undo and redo again each write the note, keep the notes sorted,
// mark the pattern for rendering and tell the same three notices, the first naming the track.
TEST_F(NoteEditNoticesTest, PitchEditChangesTheModelAndTellsItBothWays) {
    NoteGeometryCommand command(document, SingPatternRef{track, pattern}, low);
    command.SetOldGeometry(0, 480, 60);
    command.SetNewGeometry(1440, 480, 67);

    struct Step {
        const char* name;
        bool redo;
        int start;
        int key;
        std::shared_ptr<Note> first_in_order;
    };
    for (const Step& step : {Step{"redo", true, 1440, 67, high}, Step{"undo", false, 0, 60, low},
                             Step{"redo again", true, 1440, 67, high}}) {
        SCOPED_TRACE(step.name);
        SingingQueue::GetInstance()->Take(*pattern);  // as the last singing request left it
        step.redo ? command.redo() : command.undo();
        EXPECT_EQ(low->start_pos(), step.start);
        EXPECT_EQ(low->key_index(), step.key);
        EXPECT_EQ(pattern->GetNote(0), step.first_in_order);
        EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*pattern));
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front().track, track);
        using Told = std::vector<std::pair<What, std::shared_ptr<Note>>>;
        EXPECT_EQ(Heard(), (Told{{What::kNotesEditing, nullptr}, {What::kNoteChanged, low}, {What::kNotesSettled, nullptr}}));
    }
}

// Several note commands under one parent are one edit: one kNotesEditing before the first change
// and one kNotesSettled after the last, in either direction; undo tells the changes in reverse.
TEST_F(NoteEditNoticesTest, GroupTellsOneOpeningAndOneSettlingAroundItsChanges) {
    auto added = std::make_shared<Note>(1920, 480, 62);
    QUndoCommand parent(QStringLiteral("edit"));
    (new NoteChangedCommand(document, SingPatternRef{track, pattern}, high, &parent))->SetDelete(true);
    new NoteChangedCommand(document, SingPatternRef{track, pattern}, added, &parent);

    using Told = std::vector<std::pair<What, std::shared_ptr<Note>>>;
    parent.redo();
    EXPECT_EQ(pattern->GetNoteIndex(high), -1);
    EXPECT_EQ(pattern->GetNoteIndex(added), 1);
    EXPECT_EQ(pattern->real_dur(), 2400);  // grown to the added note's end
    EXPECT_EQ(Heard(), (Told{{What::kNotesEditing, nullptr},
                             {What::kNoteRemoved, high},
                             {What::kNoteAdded, added},
                             {What::kNotesSettled, nullptr}}));

    parent.undo();
    EXPECT_EQ(pattern->GetNoteIndex(added), -1);
    EXPECT_EQ(pattern->GetNote(1), high);
    EXPECT_EQ(Heard(), (Told{{What::kNotesEditing, nullptr},
                             {What::kNoteRemoved, added},
                             {What::kNoteAdded, high},
                             {What::kNotesSettled, nullptr}}));
}

}  // namespace
}  // namespace zerlin::test
