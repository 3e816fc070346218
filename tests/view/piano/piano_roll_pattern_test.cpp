// The piano roll keeps an editable pattern (its notes, its singing-method box) whatever the
// arrangement's selection does, and goes back to the pattern it showed when an undo takes its
// pattern away.
#include <gtest/gtest.h>

#include <QTest>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

#include "edit/command/pattern_changed_command.h"
#include "edit/command/track_changed_command.h"
#include "util/singleton.h"
#include "view/piano/piano_area_fixture.h"
#include "view/piano/sing_note_item.h"
#include "view/track/track_area.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "works/bean/singing_method.h"

namespace zerlin::test {
namespace {

class PianoRollPatternTest : public PianoAreaFixture {
protected:
    void SetUp() override {
        PianoAreaFixture::SetUp();
        // The track's singer offers singing methods: the box shows while a pattern is open.
        auto singer = std::make_shared<AISinger>();
        singer->set_id(track->singer_id());
        auto method = std::make_shared<SingingMethod>();
        method->set_id(QStringLiteral("m-soft"));
        method->set_name(QStringLiteral("soft"));
        singer->AddSingingMethod(method);
        SingerList::GetInstance()->Append(singer);
        note = AddNote(pattern_a, 480, 480, 60);
        arrangement = std::make_unique<TrackArea>(*CurrentDocument());
        arrangement->InitView();
        arrangement->InitData();
        arrangement->resize(1600, 400);
        arrangement->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(arrangement.get()));
        arrangement->SyncAllTrackToScene();
        ASSERT_EQ(controller()->pattern(), pattern_a) << "opening the work opens its first pattern";
    }
    void TearDown() override {
        arrangement.reset();
        Singleton<ZLToast>::DestroyInstance();
        Singleton<SingerList>::DestroyInstance();
        PianoAreaFixture::TearDown();
    }

    /// The roll shows `pattern` as an editable one: its notes have items and the method box shows.
    void ExpectEditable(const std::shared_ptr<SingPattern>& pattern, const std::shared_ptr<Note>& with) const {
        EXPECT_EQ(controller()->pattern(), pattern);
        EXPECT_NE(controller()->GetNoteItem(with), nullptr);
        EXPECT_TRUE(Find<QWidget>("sing_method_container")->isVisibleTo(bar()));
    }

    std::shared_ptr<Note> note;
    std::unique_ptr<TrackArea> arrangement;
};

TEST_F(PianoRollPatternTest, AClickOnEmptySpaceInTheArrangementKeepsTheRollsPattern) {
    ExpectEditable(pattern_a, note);
    TrackWidget* tracks = arrangement->GetView();
    // The pattern's row, right of its end.
    const QRectF item = arrangement->GetState()->FindPatternItem(pattern_a)->sceneBoundingRect();
    const QPoint empty = tracks->mapFromScene(QPointF(item.right() + 200, item.center().y()));
    QTest::mouseClick(tracks->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(arrangement->GetState()->SelectedPatternItems().isEmpty()) << "the click deselected";
    ExpectEditable(pattern_a, note);
}

// An import that added a track and a pattern, which the roll opened; undoing it takes the pattern
// away and brings the one shown before back into view.
TEST_F(PianoRollPatternTest, UndoingAnImportThatOpenedItsPatternShowsThePatternBeforeIt) {
    auto imported_track = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), track->singer_id());
    auto imported = std::make_shared<SingPattern>(QStringLiteral("M"), 0, 1920, 0, 1920);
    auto imported_note = std::make_shared<Note>(0, 480, 64);
    imported->AddNote(imported_note);
    auto* import = new QUndoCommand(QStringLiteral("导入midi"));
    auto* add_track = new TrackChangedCommand(*CurrentDocument(), imported_track, import);
    add_track->SetChange(false, work->GetTrackCount());
    auto* add_pattern = new PatternChangedCommand(*CurrentDocument(), imported_track, imported, import);
    add_pattern->SetDelete(false);
    arrangement->GetState()->scene()->clearSelection();  // as the import does first
    ExpectEditable(pattern_a, note);
    CurrentDocument()->Execute(import);
    ExpectEditable(imported, imported_note);

    CurrentDocument()->Undo();
    ExpectEditable(pattern_a, note);
    EXPECT_EQ(arrangement->GetState()->SelectedPatternItems().size(), 1) << "and the arrangement selects it";

    // Redone, the pattern comes back selected beside the one shown: the roll shows one of them.
    CurrentDocument()->Redo();
    ASSERT_TRUE(controller()->HasPattern());
    EXPECT_TRUE(Find<QWidget>("sing_method_container")->isVisibleTo(bar()));
    bool shown_is_selected = false;
    for (BasePatternItem* item : arrangement->GetState()->SelectedPatternItems()) {
        shown_is_selected = shown_is_selected || item->GetPattern() == controller()->pattern();
    }
    EXPECT_TRUE(shown_is_selected);
}

}  // namespace
}  // namespace zerlin::test
