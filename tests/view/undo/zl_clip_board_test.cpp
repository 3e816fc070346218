/*
 * Drives the one ZLClipBoard instance the way the editor areas do: they register selection checks,
 * set the focus and store content, and the board then answers whether an action is open or emits a
 * signal for it. The focus numbers 1, 2 and 3 pair with tracks, patterns and notes, and the same
 * numbers mark the kind of content. Signals are checked by count, arguments and order. Checks,
 * focus and content live in the singleton, so each test starts from a new instance.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

#include "audio/audio_control.h"
#include "util/singleton.h"
#include "view/clipboard/zl_clip_board.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {
namespace {

// Destroying both singletons after each test keeps registered checks, focus and content from
// reaching the next one.
class ZLClipBoardTest : public ::testing::Test {
protected:
    void TearDown() override {
        Singleton<ZLClipBoard>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
    }
    ZLClipBoard& board() { return *ZLClipBoard::GetInstance(); }

    // The lambdas capture copies of the flags, so they stay valid after this returns. A second
    // call replaces the earlier checks, which the copy test relies on.
    void Register(bool tracks, bool patterns, bool notes) {
        board().SetTrackSelectionCheck([tracks] { return tracks; });
        board().SetPatternSelectionCheck([patterns] { return patterns; });
        board().SetNoteSelectionCheck([notes] { return notes; });
    }
};

// Which gate opens for each focus, selection and content.
TEST_F(ZLClipBoardTest, Gates) {
    struct Case {
        int focus;
        bool tracks, patterns, notes;
        int content;
        bool operate, paste, split;
    };
    // Operate follows the check of the focused area alone, paste asks that the content number
    // equals the focus, and split is operate limited to focus 2 and 3. For focus 3 with notes
    // selected and content 2, operate and split open while paste stays shut.
    const std::vector<Case> cases = {
        {0, true, true, true, 0, false, false, false},
        {1, true, false, false, 1, true, true, false},
        {1, false, true, true, 2, false, false, false},
        {2, false, true, false, 2, true, true, true},
        {2, true, false, true, 3, false, false, false},
        {3, false, false, true, 3, true, true, true},
        {3, true, true, false, 3, false, true, false},  // paste ignores the selection
        {3, false, false, true, 2, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " content " << c.content);
        Register(c.tracks, c.patterns, c.notes);
        // The payload is the same default value in each row, so paste can only be decided by the
        // content number.
        board().SetContent(c.content, ZLClipBoard::Content{});
        board().set_focus_type(c.focus);
        EXPECT_EQ(board().CanOperate(), c.operate);
        EXPECT_EQ(board().CanPaste(), c.paste);
        EXPECT_EQ(board().CanOperateOnPatternsOrNotes(), c.split);
    }
}

// Until every area registered its selection check nothing can be cut or split, and nothing throws.
TEST_F(ZLClipBoardTest, MissingSelectionChecksCloseTheGates) {
    // The note check is the one focus 3 depends on and it answers yes, so the refusal comes from
    // the two checks left unset.
    board().SetNoteSelectionCheck([] { return true; });
    board().set_focus_type(3);
    EXPECT_FALSE(board().CanOperate());
    EXPECT_FALSE(board().CanOperateOnPatternsOrNotes());
}

TEST_F(ZLClipBoardTest, CopyAnnouncesTheActionThenRefreshesOnlyWithASelection) {
    Register(false, false, true);
    board().set_focus_type(3);
    std::vector<QString> order;
    // Both lambdas append to one list, which shows the order across two signals; two separate
    // spies would only give counts.
    QObject::connect(&board(), &ZLClipBoard::ExcuteOperate, &board(),
                     [&](ZLClipBoard::FocusType f, ZLClipBoard::OperateType o) {
                         order.push_back(QStringLiteral("operate %1 %2").arg(int(f)).arg(int(o)));
                     });
    QObject::connect(&board(), &ZLClipBoard::RefreshOperateCanUse, &board(),
                     [&] { order.push_back(QStringLiteral("refresh")); });
    board().Copy();
    EXPECT_EQ(order, (std::vector<QString>{"operate 3 1", "refresh"}));

    order.clear();
    // Focus stays at 3, so only the lost selection can silence the five calls, and not even a
    // refresh may come.
    Register(false, false, false);
    board().Copy();
    board().Cut();
    board().Delete();
    board().Clone();
    board().Split();
    EXPECT_TRUE(order.empty());
}

TEST_F(ZLClipBoardTest, PasteOfNotesIntoTheArrangementIsRefused) {
    Register(true, true, true);
    // Notes are content 3 and the focus is 2. All selections are on, which leaves the mismatch as
    // the only reason to refuse.
    board().SetContent(3, NoteContent{});
    board().set_focus_type(2);
    QSignalSpy operate(&board(), &ZLClipBoard::ExcuteOperate);
    board().Paste();
    EXPECT_EQ(operate.count(), 0);
}

TEST_F(ZLClipBoardTest, SelectAllNeedsOnlyAFocus) {
    Register(false, false, false);
    QSignalSpy operate(&board(), &ZLClipBoard::ExcuteOperate);
    // No focus has been set on the new board yet, so neither call emits.
    board().SelectAll();
    board().DeSelect();
    EXPECT_EQ(operate.count(), 0);
    board().set_focus_type(1);
    board().SelectAll();
    board().DeSelect();
    ASSERT_EQ(operate.count(), 2);
    // Argument 0 of the signal is the focus and argument 1 the operation.
    EXPECT_EQ(operate.at(0).at(1).value<ZLClipBoard::OperateType>(), ZLClipBoard::kSelectAll);
    EXPECT_EQ(operate.at(1).at(1).value<ZLClipBoard::OperateType>(), ZLClipBoard::kDeSelect);
}

TEST_F(ZLClipBoardTest, FocusChangeIsAnnouncedEvenWhenUnchanged) {
    QSignalSpy focus(&board(), &ZLClipBoard::FocusChanged);
    QSignalSpy refresh(&board(), &ZLClipBoard::RefreshOperateCanUse);
    board().set_focus_type(0);
    board().set_focus_type(2);
    ASSERT_EQ(focus.count(), 2);
    EXPECT_EQ(focus.at(1).at(0).value<ZLClipBoard::FocusType>(), ZLClipBoard::kFocusPatterns);
    EXPECT_EQ(refresh.count(), 2);
}

TEST_F(ZLClipBoardTest, ACloneLeavesTheCopiedContentAsItWas) {
    auto note = std::make_shared<Note>(0, 480, 60);
    board().SetContent(3, NoteContent{{note}, nullptr});
    // SaveContent parks the notes, the patterns then take their place, and RestoreContent brings
    // back both the number and the payload.
    board().SaveContent();
    board().SetContent(2, PatternContent{{std::make_shared<SingPattern>(0, 1920)}, {0}});
    board().RestoreContent();
    EXPECT_EQ(board().content_type(), 3);
    ASSERT_TRUE(std::holds_alternative<NoteContent>(board().content()));
    // Comparing shared pointers demands the very same Note object, not one with equal values.
    EXPECT_EQ(std::get<NoteContent>(board().content()).notes, (QList<std::shared_ptr<Note>>{note}));
    board().RestoreContent();  // nothing parked: the content stays
    EXPECT_EQ(board().content_type(), 3);
}

}  // namespace
}  // namespace zerlin
