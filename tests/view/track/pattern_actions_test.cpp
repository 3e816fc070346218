/*
 * Drives the track view's pattern and track actions through the menu, the dialogs and the
 * clipboard operations, then checks the work, the clipboard and the undo stack. A test selects
 * patterns in the scene or tracks in the state, runs an action on the state, and answers the
 * dialog if one opens. The dialogs do not block: the action returns while its dialog is still open
 * as a child of the view, so the test finds it there, fills it in and confirms it. Clipboard,
 * toast and audio control are singletons, so a test sets what it needs from them before it acts.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTextEdit>
#include <QUndoCommand>

#include <memory>

#include "view/dialog/op_edit_dialog.h"
#include "view/dialog/rising_falling_tone_dialog.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_fixture.h"
#include "view/widget/zl_menu.h"

namespace zerlin::test {
namespace {

class PatternActionsTest : public TrackFixture {
protected:
    // Makes the selection exactly `patterns`. Each of them needs an item in the scene already,
    // since the lookup's result is used unchecked.
    void Select(std::initializer_list<std::shared_ptr<Pattern>> patterns) {
        scene()->clearSelection();
        for (const auto& pattern : patterns) {
            state->FindPatternItem(pattern)->setSelected(true);
        }
    }
    /// The menu's entries, a submenu as "title>entry" lines, separators left out.
    static QStringList Entries(QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            if (QMenu* sub = action->menu()) {
                // Recurses, so an entry two submenus down reads "a>b>c", and an empty submenu
                // leaves no line at all.
                for (const QString& entry : Entries(sub)) {
                    out << action->text() + QLatin1Char('>') + entry;
                }
            } else {
                out << action->text();
            }
        }
        return out;
    }
    // Searches the top level alone; an entry inside a submenu gives null, like an unknown text.
    static QAction* Find(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
    template <typename Dialog>
    Dialog* OpenDialog() const {
        // Takes the first dialog of the type below the view. A closed one that is still waiting
        // for deletion would be found as well, which is why the tests flush deferred deletes
        // before they open the next.
        return view->findChild<Dialog*>();
    }
    static void Confirm(QDialog* dialog) {
        // A fatal assertion in a helper leaves the helper, not the test that called it.
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("confirm_bt"))->click();
        // Carries out pending deleteLater() calls now, as the test does not return to an event
        // loop between two dialogs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Rename(const QString& text) {
        state->PatternRename();
        auto* dialog = OpenDialog<OpEditDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"))->setPlainText(text);
        Confirm(dialog);
    }
};

TEST_F(PatternActionsTest, MenuOffersToolsAndTransposeOnlyForOneAudioPattern) {
    const QStringList common{QStringLiteral("剪切"), QStringLiteral("复制"), QStringLiteral("粘贴"),
                             QStringLiteral("克隆"), QStringLiteral("删除"), QStringLiteral("分割"),
                             QStringLiteral("静音"), QStringLiteral("重命名")};
    struct Case {
        std::initializer_list<std::shared_ptr<Pattern>> selection;
        bool audio_entries;
    };
    // The mixed case matters most: an audio pattern in the selection is not enough, one singing
    // pattern beside it removes the audio entries.
    const Case cases[] = {{{clip}, true}, {{pattern_a}, false}, {{clip, pattern_a}, false}};
    for (const Case& c : cases) {
        Select(c.selection);
        std::unique_ptr<ZLMenu> menu(state->BuildPatternMenu());
        QStringList expected;
        if (c.audio_entries) {
            expected << QStringLiteral("工具>人声伴奏分离") << QStringLiteral("工具>手动测速")
                     << QStringLiteral("工具>人声转midi");
        }
        expected << common;
        if (c.audio_entries) {
            expected << QStringLiteral("升降调");
        }
        // Comparing whole lists also fixes the order: tools first, the common entries next,
        // transpose last.
        EXPECT_EQ(Entries(menu.get()), expected) << c.selection.size();
    }
}

TEST_F(PatternActionsTest, PasteIsEnabledOnlyWhenPatternsWereCopiedLast) {
    Select({pattern_a});
    struct Case {
        ZLClipBoard::Content content;
        int type;
        bool enabled;
    };
    // The type number is not the variant index: patterns are type 2 at index 1, tracks type 1 at
    // index 0. The contents are default-built, so the entry follows the kind of content and not
    // the amount.
    const Case cases[] = {{ZLClipBoard::Content(std::in_place_index<3>), 0, false},
                          {ZLClipBoard::Content(std::in_place_index<0>), 1, false},
                          {ZLClipBoard::Content(std::in_place_index<2>), 3, false},
                          {ZLClipBoard::Content(std::in_place_index<1>), 2, true}};
    for (const Case& c : cases) {
        ZLClipBoard::GetInstance()->SetContent(c.type, c.content);
        std::unique_ptr<ZLMenu> menu(state->BuildPatternMenu());
        QAction* paste = Find(menu.get(), QStringLiteral("粘贴"));
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(paste->isEnabled(), c.enabled) << c.type;
    }
}

TEST_F(PatternActionsTest, UnmuteOfAMixedSelectionIsOneUndoStep) {
    // One muted pattern out of two is enough for the menu to offer unmuting instead of muting.
    pattern_a->set_is_mute(true);
    Select({pattern_a, clip});
    std::unique_ptr<ZLMenu> menu(state->BuildPatternMenu());
    QAction* mute = Find(menu.get(), QStringLiteral("解除静音"));
    ASSERT_NE(mute, nullptr);
    mute->trigger();
    EXPECT_FALSE(pattern_a->is_mute());
    EXPECT_FALSE(clip->is_mute());
    ASSERT_EQ(stack()->count(), 1);
    // Undo has to give each pattern its own earlier value. Flipping both back would leave the clip
    // muted, which it was not.
    stack()->undo();
    EXPECT_TRUE(pattern_a->is_mute());
    EXPECT_FALSE(clip->is_mute());
}

TEST_F(PatternActionsTest, RenameSimplifiesSpacesAndCutsLongTextAsTyped) {
    // 3 + 57 = 60 characters with a space in front. The expected name is the first 50 as they
    // stand, " ab" and 47 x, so the leading space survives; simplifying before the cut would give
    // "ab" and 48 x.
    const QString sixty = QStringLiteral(" ab") + QString(57, QLatin1Char('x'));
    struct Case {
        QString typed;
        QString name;
    };
    const Case cases[] = {{QStringLiteral("  a   b "), QStringLiteral("a b")}, {sixty, sixty.left(50)}};
    for (const Case& c : cases) {
        Select({pattern_a, clip});
        Rename(c.typed);
        EXPECT_EQ(pattern_a->name(), c.name);
        EXPECT_EQ(clip->name(), c.name);
    }
    // Two rounds with two patterns each give 2 steps; a step per pattern would give 4.
    EXPECT_EQ(stack()->count(), 2) << "one step per rename of both patterns";
}

TEST_F(PatternActionsTest, RenameWithAnEmptyTextChangesNothing) {
    Select({pattern_a});
    state->PatternRename();
    auto* dialog = OpenDialog<OpEditDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"))->toPlainText(), QStringLiteral("A"))
        << "one selected pattern proposes its name";
    // Confirming an empty field must end in the toast, with neither the name nor the undo stack
    // touched.
    dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"))->clear();
    Confirm(dialog);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("输入为空"));
    EXPECT_EQ(pattern_a->name(), QStringLiteral("A"));
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(PatternActionsTest, TransposeTakesOneStepOnlyWhenTheShiftChanges) {
    Select({clip});
    // The first round goes from the old shift to 3 and pushes a step; the second confirms 3 over 3
    // and must push none.
    for (int shift : {3, 3}) {
        state->AudioPatternToneChanged();
        auto* dialog = OpenDialog<RisingFallingToneDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->tone_field()->setText(QString::number(shift));
        dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FLOAT_EQ(clip->rising_falling_tone(), 3.0f);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("对音频分片进行升降调"));
}

TEST_F(PatternActionsTest, TransposeOpensWithTheShiftTruncatedTowardZero) {
    Select({clip});
    // -2.7 tells truncation apart from the alternatives: rounding and floor would both show -3.
    clip->set_rising_falling_tone(-2.7f);
    state->AudioPatternToneChanged();
    auto* dialog = OpenDialog<RisingFallingToneDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->tone_field()->text(), QStringLiteral("-2"));
    // Confirming -2 unchanged is no step, though the pattern holds -2.7.
    dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_FLOAT_EQ(clip->rising_falling_tone(), -2.7f);
}

TEST_F(PatternActionsTest, TrackSelectAllNotifiesOnceAndDeleteIsOneStepThatUndoesInPlace) {
    // Watches from before the operation, so a signal per added track would count 3 here.
    QSignalSpy notified(state.get(), &TrackState::SnSelectedTrackIndexChanged);
    state->ExecuteTrackOperation(ZLClipBoard::kFocusTracks, ZLClipBoard::kSelectAll);
    EXPECT_EQ(state->SelectedTracks(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(notified.count(), 1);

    state->ExecuteTrackOperation(ZLClipBoard::kFocusPatterns, ZLClipBoard::kDelete);
    EXPECT_EQ(work->GetTrackCount(), 3) << "the pattern focus is not ours";

    // Leaves tracks 0 and 2 selected, with a gap between them. Deleting by index must cope with
    // the indexes that shift after the first removal, and undo must put both back at 0 and 2.
    state->RemoveSelectedTrack(1);
    state->ExecuteTrackOperation(ZLClipBoard::kFocusTracks, ZLClipBoard::kDelete);
    ASSERT_EQ(work->GetTrackCount(), 1);
    EXPECT_EQ(work->GetTrack(0), backing);
    EXPECT_TRUE(state->SelectedTracks().isEmpty());
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    ASSERT_EQ(work->GetTrackCount(), 3);
    EXPECT_EQ(work->GetTrack(0), voice);
    EXPECT_EQ(work->GetTrack(2), rap);
}

TEST_F(PatternActionsTest, PatternDeleteFromTheClipboardIsOneStep) {
    Select({pattern_a, clip});
    // Goes through the clipboard's signal rather than calling the state, so the connection between
    // them is tested too. The two patterns lie on different tracks and still make one step.
    emit ZLClipBoard::GetInstance()->ExcuteOperate(ZLClipBoard::kFocusPatterns, ZLClipBoard::kDelete);
    EXPECT_EQ(voice->GetPatternCount(), 0);
    EXPECT_EQ(backing->GetPatternCount(), 0);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("删除分片"));
    stack()->undo();
    EXPECT_EQ(voice->GetPatternCount(), 1);
    EXPECT_EQ(backing->GetPatternCount(), 1);

    state->ExecutePatternOperation(ZLClipBoard::kFocusPatterns, ZLClipBoard::kDeSelect);
    EXPECT_TRUE(scene()->selectedItems().isEmpty());
    state->ExecutePatternOperation(ZLClipBoard::kFocusPatterns, ZLClipBoard::kSelectAll);
    EXPECT_EQ(scene()->selectedItems().size(), 2);
}

TEST_F(PatternActionsTest, CutTracksKeepsThemOnTheClipboardForAPasteThatAppendsCopies) {
    state->ClearSelectedTracks();
    state->AddSelectedTrack(0);
    state->ExecuteTrackOperation(ZLClipBoard::kFocusTracks, ZLClipBoard::kCut);
    ASSERT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(ZLClipBoard::GetInstance()->content_type(), 1) << "cut copies before it deletes";

    state->ExecuteTrackOperation(ZLClipBoard::kFocusTracks, ZLClipBoard::kPaste);
    ASSERT_EQ(work->GetTrackCount(), 3);
    // Compares pointers: the track appended at the end must be another object than the one cut.
    EXPECT_NE(work->GetTrack(2), voice) << "a paste adds a copy, never the cut track itself";
    EXPECT_EQ(stack()->count(), 2);
}

// Ctrl+V holds Ctrl, which elsewhere means "do not snap": a play head stopped between beats still
// pastes patterns on the beat before it while the work snaps, and exactly there when it does not.
TEST_F(PatternActionsTest, PatternsPasteOnTheBeatBeforeThePlayHeadWhileTheWorkSnaps) {
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snap on" : "snap off");
        work->set_is_open_adsorb(snap);
        // Copies anew in each round, and the undo at the end brings the track back to one pattern,
        // so both rounds start alike.
        clipboard->CopyPatterns(*CurrentDocument(), {pattern_a});
        state->ClearSelectedTracks();
        state->AddSelectedTrack(0);
        // Bar 6 begins at 9600: 10085 lies 5 ticks past its second beat.
        AudioControl::GetInstance()->SeekToTick(10085);
        // Makes sure the seek itself did not snap; otherwise the paste position would prove
        // nothing.
        ASSERT_EQ(AudioControl::GetInstance()->GetPosTick(), 10085);
        HoldCtrl(view.get(), true);
        // The result is kept and asserted after Ctrl is released, so a failure cannot leave the
        // key held for later tests.
        const bool pasted = clipboard->PastePatterns(state.get(), false);
        HoldCtrl(view.get(), false);
        ASSERT_TRUE(pasted);
        ASSERT_EQ(voice->GetPatternCount(), 2);
        // 10080 is 21 beats of 480 ticks, the last beat at or before 10085.
        EXPECT_EQ(voice->GetPattern(1)->real_pos(), snap ? 10080 : 10085);
        stack()->undo();
        ASSERT_EQ(voice->GetPatternCount(), 1);
    }
}

TEST_F(PatternActionsTest, CloneKeepsTheClipboardAndASplitOffThePatternsSaysSo) {
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    // Puts track content (type 1) there first, so a clone that went through the clipboard would
    // show as type 2.
    clipboard->SetContent(1, ZLClipBoard::Content(std::in_place_index<0>));
    Select({clip});
    state->ExecutePatternOperation(ZLClipBoard::kFocusPatterns, ZLClipBoard::kClone);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(clipboard->content_type(), 1) << "a clone leaves what was copied before";

    // The play position (0) does not cross pattern A (1920..9600).
    Select({pattern_a});
    state->ExecutePatternOperation(ZLClipBoard::kFocusPatterns, ZLClipBoard::kSplit);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("操作失败，无经过时间轴分片"));
    // Still the clone's step alone; the refused split adds none.
    EXPECT_EQ(stack()->count(), 1);
}

}  // namespace
}  // namespace zerlin::test
