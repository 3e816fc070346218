/*
 * Drives note edits in the piano roll through its controller, shortcuts, corner button, context
 * menu and lyric dialog, then checks the pattern's notes and curves, the undo stack and the toast.
 * A test first puts notes and curve values into a pattern, shows it with Open or SwitchPattern,
 * selects notes, and only then acts, since selecting works on the scene items of the shown
 * pattern. Undo and redo are run on the same stack to show that an edit is one step and fully
 * reversible. The clipboard, the toast and the audio control are singletons shared by the whole
 * process, so what a test leaves in them matters to the next one. A curve value of -1 means a
 * blank tick throughout.
 */
#include <array>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QShortcut>
#include <QUndoStack>

#include "util/pinyin/pinyin.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/piano/piano_fixture.h"
#include "view/piano/piano_corner_widget.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"
#include "works/bean/curve_container.h"

namespace zerlin::test {
namespace {

// Pattern A starts at tick 1920, a bar line, and is 7680 ticks long; 960 ticks are one second and
// the grid step is 120 ticks.
class NoteOperationsTest : public PianoFixture {
protected:
    // The toast and the clipboard would otherwise outlive the test. The context menu test, for
    // one, expects a disabled paste entry, which notes copied by an earlier test would enable.
    void TearDown() override {
        Singleton<ZLToast>::DestroyInstance();
        Singleton<ZLClipBoard>::DestroyInstance();
        PianoFixture::TearDown();
    }

    // Replaces the selection instead of adding to it. The items are looked up in the scene, so the
    // pattern must be shown before this is called.
    void Select(std::initializer_list<std::shared_ptr<Note>> notes) {
        controller->scene()->clearSelection();
        for (const auto& note : notes) {
            Item(note)->setSelected(true);
        }
    }
    /// The play position at a pattern tick of pattern A.
    void SeekPattern(int tick) {
        AudioControl::GetInstance()->Seek(work->TickToSecond(kPatternStart + tick), true);
        // The seek goes through seconds, so this catches a tick lost in the conversion. A failed
        // ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(PlayTick(), kPatternStart + tick);
    }
    /// The toast on screen, which is then closed so that the next one shows at once.
    static QString TakeToast() {
        // The text has to be copied out first, because the next line destroys the object it comes
        // from.
        const QString text = ZLToast::GetInstance()->CurrentText();
        Singleton<ZLToast>::DestroyInstance();
        return text;
    }
    // Start ticks in ascending order whatever order the pattern holds its notes in, so a test of
    // positions does not also depend on the pattern's sorting. Two notes on one tick give two
    // equal entries.
    QList<int> Starts() const {
        QList<int> starts;
        for (int i = 0; i < pattern_a->GetNoteCount(); ++i) {
            starts << pattern_a->GetNote(i)->start_pos();
        }
        std::sort(starts.begin(), starts.end());
        return starts;
    }
    // The first note in pattern order that starts exactly at this tick, or null. Tests that
    // dereference the result directly check Starts() beforehand.
    std::shared_ptr<Note> NoteAt(int start) const {
        for (int i = 0; i < pattern_a->GetNoteCount(); ++i) {
            if (pattern_a->GetNote(i)->start_pos() == start) {
                return pattern_a->GetNote(i);
            }
        }
        return nullptr;
    }
    QShortcut* Shortcut(const QKeySequence& keys) const {
        for (QShortcut* shortcut : view->findChildren<QShortcut*>()) {
            if (shortcut->key() == keys) {
                return shortcut;
            }
        }
        return nullptr;
    }
    // Raises the signal directly, so neither window focus nor a real key event is needed. That way
    // round Qt's own check of the enabled flag is skipped, hence the test by hand: a disabled
    // shortcut does nothing, as with a real key, while a missing one fails.
    void Press(const QKeySequence& keys) {
        QShortcut* shortcut = Shortcut(keys);
        ASSERT_NE(shortcut, nullptr) << keys.toString().toStdString();
        if (shortcut->isEnabled()) {
            emit shortcut->activated();
        }
    }
};

TEST_F(NoteOperationsTest, PasteLandsAtThePlayPositionWithItsCurvesAndCloneRightAfterTheCopy) {
    // Snap off: the paste starts at the play position itself (on the grid with snap on, as
    // SnapPositionsTest shows).
    work->set_is_open_adsorb(false);
    const auto first = AddNote(pattern_a, 0, 240, 60);
    const auto second = AddNote(pattern_a, 480, 240, 62);
    // The values run on to tick 800 although the notes end at 480 + 240 = 720, so the ticks after
    // 720 would show up in the paste if more than the notes' span were copied.
    for (int tick = 0; tick <= 800; ++tick) {
        pattern_a->GetCurve(0)[tick] = 50.0f + tick * 0.01f;
        pattern_a->GetCurve(2)[tick] = 1.25f;
    }
    Open(pattern_a);
    Select({first, second});
    controller->CopySelectedNotes();
    SeekPattern(1000);
    controller->PasteNotes(false);

    // The earliest copied note lands on the play position and the other keeps its distance: 1000 +
    // 0 and 1000 + 480.
    EXPECT_EQ(Starts(), (QList<int>{0, 480, 1000, 1480}));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("粘贴音符"));
    EXPECT_EQ(NoteAt(1480)->key_index(), 62);
    EXPECT_EQ(NoteAt(1480)->width_pos(), 240);
    // The first tick, one in the gap between the two notes (240 to 480), and the last tick of the
    // span: the curve is copied across the gap as well.
    for (int tick : {0, 300, 719}) {
        EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[1000 + tick], pattern_a->GetCurve(0)[tick]) << tick;
    }
    // Tick 1720 is 1000 + 720, the first one after the pasted span. Its source, tick 720, holds
    // 57.2, so a span one tick too long would not leave it blank.
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[1720], -1.0f) << "only the notes' span is written";
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(2)[999], -1.0f);
    EXPECT_TRUE(Item(NoteAt(1000))->isSelected());

    // The same content pastes again as new notes.
    SeekPattern(3000);
    controller->PasteNotes(false);
    EXPECT_EQ(Starts(), (QList<int>{0, 480, 1000, 1480, 3000, 3480}));

    // Taken before the clone so that the notes held by the clipboard can be compared afterwards.
    const auto before = std::get<NoteContent>(ZLClipBoard::GetInstance()->content()).notes;
    Select({first, second});
    // The clone ignores the play position, still at 3000. The selection spans 0 to 720, so the
    // copies start at 720 + 0 and 720 + 480 = 1200, even though notes from the first paste lie
    // there.
    controller->HandleClipboardOperation(ZLClipBoard::kFocusNotes, ZLClipBoard::kClone);
    EXPECT_EQ(Starts(), (QList<int>{0, 480, 720, 1000, 1200, 1480, 3000, 3480}));
    EXPECT_EQ(stack()->text(stack()->count() - 1), QStringLiteral("克隆音符"));
    EXPECT_EQ(std::get<NoteContent>(ZLClipBoard::GetInstance()->content()).notes, before)
        << "a clone leaves the clipboard as it was";

    // One undo each for the clone, the second paste and the first paste. Tick 1300 was covered by
    // both the clone (720 to 1440) and the first paste (1000 to 1720), so it is blank only if both
    // gave it back.
    stack()->undo();
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(Starts(), (QList<int>{0, 480}));
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[1300], -1.0f);
}

TEST_F(NoteOperationsTest, PasteOutsideThePatternIsRefusedWithAToast) {
    const auto note = AddNote(pattern_a, 0, 240, 60);
    Open(pattern_a);
    Select({note});
    controller->CopySelectedNotes();
    // Ten ticks before the pattern's first tick and ten past its end at 7680, so both sides of the
    // range are tried.
    for (int absolute : {kPatternStart - 10, kPatternStart + 7690}) {
        AudioControl::GetInstance()->Seek(work->TickToSecond(absolute), true);
        for (bool clone : {false, true}) {
            controller->PasteNotes(clone);
            EXPECT_EQ(TakeToast(), QStringLiteral("粘贴失败，不能在此处进行操作")) << absolute;
        }
    }
    // A refused paste must not push an empty step, or the user would have to undo something that
    // never happened.
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
}

TEST_F(NoteOperationsTest, NotesCopiedPastThePatternEndPasteWithoutCurves) {
    work->set_is_open_adsorb(false);  // pastes start at the play position itself
    // The note starts exactly where the 7680-tick pattern ends, so none of its span lies inside
    // the pattern and there is no curve to copy: the clipboard content then holds a null curve
    // pointer, which the paste has to cope with.
    const auto late = AddNote(pattern_a, 7680, 240, 60);
    Open(pattern_a);
    Select({late});
    controller->CopySelectedNotes();
    EXPECT_EQ(std::get<NoteContent>(ZLClipBoard::GetInstance()->content()).curves, nullptr);
    SeekPattern(100);
    controller->PasteNotes(false);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->command(0)->childCount(), 1) << "one note and no curve segment";
    EXPECT_EQ(Starts(), (QList<int>{100, 7680}));
}

TEST_F(NoteOperationsTest, SplitCutsTheSelectedNoteAtThePlayPositionOnly) {
    const auto note = AddNote(pattern_a, 480, 480, 64);
    note->set_lyric(QStringLiteral("好"));
    Open(pattern_a);
    // The note covers 480 to 960. Its two edges and a tick before it are all refused: a cut on an
    // edge would leave one part with no length.
    for (int at : {480, 960, 100}) {
        Select({note});
        SeekPattern(at);
        controller->HandleClipboardOperation(ZLClipBoard::kFocusNotes, ZLClipBoard::kSplit);
        EXPECT_EQ(TakeToast(), QStringLiteral("操作失败，无经过时间轴音符")) << at;
    }
    EXPECT_EQ(stack()->count(), 0);

    Select({note});
    SeekPattern(600);
    controller->HandleClipboardOperation(ZLClipBoard::kFocusNotes, ZLClipBoard::kSplit);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("分割音符"));
    // The original note stays as the left part with 600 - 480 = 120 ticks, and a new note takes
    // the remaining 480 - 120 = 360.
    EXPECT_EQ(note->width_pos(), 120);
    const auto right = NoteAt(600);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->width_pos(), 360);
    EXPECT_EQ(right->key_index(), 64);
    // The right part does not repeat the lyric; it gets a dash for both lyric and pronunciation,
    // while the left part is the original note object.
    EXPECT_EQ(right->lyric(), QStringLiteral("-"));
    EXPECT_EQ(right->pronouncing(), QStringLiteral("-"));
    stack()->undo();
    EXPECT_EQ(note->width_pos(), 480);
    EXPECT_EQ(pattern_a->GetNoteCount(), 1);
}

TEST_F(NoteOperationsTest, QuantizeMovesToTheNearestLineShortensOverlapsAndDropsTinyNotesInOneStep) {
    const auto back = AddNote(pattern_a, 60, 100, 60);       // 60 after a line: back to 0
    const auto forward = AddNote(pattern_a, 181, 400, 62);   // 61 after 120: on to 240, ending at 640
    const auto next = AddNote(pattern_a, 600, 240, 64);      // on a line; overlapped after the move
    const auto tiny = AddNote(pattern_a, 4800, 40, 65);      // 0.042 s, not selected
    Open(pattern_a);
    Select({back, forward, next});
    controller->QuanTizeSelectedNotes();

    EXPECT_EQ(back->start_pos(), 0);
    EXPECT_EQ(forward->start_pos(), 240);
    // Moved to 240 with its 400 ticks it would end at 640, past the next note's start at 600, so
    // 600 - 240 = 360 ticks are left.
    EXPECT_EQ(forward->width_pos(), 360) << "shortened to end where the next note begins";
    EXPECT_EQ(next->start_pos(), 600);
    EXPECT_EQ(pattern_a->GetNoteIndex(tiny), -1) << "notes under 0.06 s anywhere are deleted";
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("量化音符"));
    EXPECT_EQ(TakeToast(), QStringLiteral("已对齐选中音符到节拍线"));

    stack()->undo();
    EXPECT_EQ(back->start_pos(), 60);
    EXPECT_EQ(forward->start_pos(), 181);
    EXPECT_EQ(forward->width_pos(), 400);
    EXPECT_NE(pattern_a->GetNoteIndex(tiny), -1);
    // Puts the quantized state back, so that the next call finds the three notes on grid lines and
    // has nothing to do.
    stack()->redo();

    // Everything on the grid now: nothing to push.
    Select({back, forward, next});
    controller->QuanTizeSelectedNotes();
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(TakeToast(), QStringLiteral("音符起始位置全部位于节拍线"));

    // An empty selection has its own message, different from the one for notes that are already
    // aligned, and pushes nothing either.
    controller->scene()->clearSelection();
    controller->QuanTizeSelectedNotes();
    EXPECT_EQ(TakeToast(), QStringLiteral("不存在选中音符"));
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(NoteOperationsTest, QuantizeMovesEachNoteWithItsCurves) {
    const auto note = AddNote(pattern_a, 60, 240, 60);
    for (int tick = 60; tick < 300; ++tick) {
        pattern_a->GetCurve(0)[tick] = 61.0f;
    }
    Open(pattern_a);
    Select({note});
    controller->QuanTizeSelectedNotes();
    EXPECT_EQ(note->start_pos(), 0);
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[0], 61.0f);
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[239], 61.0f);
    // Tick 250 belonged to the note's old span, 60 to 300, but not to its new one, 0 to 240, so
    // the move must blank it and not leave the old pitch behind.
    EXPECT_FLOAT_EQ(pattern_a->GetCurve(0)[250], -1.0f);
}

// Notes quantized together, some moving back onto the place of the note before them: each
// carries its own curves, the places they left are blank, the rest stays; undo gives back
// every tick of all three curves.
TEST_F(NoteOperationsTest, QuantizingSeveralNotesCarriesEachOnesCurvesAndUndoRestoresEveryTick) {
    struct Case {
        // The last field is the start expected after quantizing, on the 120-tick grid. The lengths
        // are chosen so that the new spans touch but do not overlap, and no note is shortened.
        int start, length, quantized;
    };
    const Case cases[] = {
        {30, 240, 0},     // back onto the pattern start
        {270, 240, 240},  // back onto the first note's old place
        {530, 160, 480},  // back, leaving 640..690 blank
        {700, 200, 720},  // forward, leaving 700..720 blank
        {1150, 240, 1200},  // forward onto the next note's old place
        {1400, 200, 1440},  // forward, after the note above has landed on its old ticks
    };
    // Lower than anything value() returns, so a tick that belongs to no note cannot be mistaken
    // for one that was carried along.
    const float kOutside = 50.0f;
    // Gives each tick of each note on each curve its own value, so a wrong source shows at once.
    // Curve 1, note 2, offset 100 gives 60 + 10 + 2 + 0.1 = 72.1; offsets add less than 0.24, so
    // neighbouring notes never share a value.
    const auto value = [](int id, int note, int offset) { return 60.0f + id * 10 + note + offset * 0.001f; };
    std::vector<std::shared_ptr<Note>> notes;
    for (int id = 0; id < 3; ++id) {
        std::fill(pattern_a->GetCurve(id).begin(), pattern_a->GetCurve(id).begin() + 1800, kOutside);
    }
    constexpr int kNotes = static_cast<int>(std::size(cases));
    for (int n = 0; n < kNotes; ++n) {
        notes.push_back(AddNote(pattern_a, cases[n].start, cases[n].length, 60 + n));
        for (int id = 0; id < 3; ++id) {
            for (int offset = 0; offset < cases[n].length; ++offset) {
                pattern_a->GetCurve(id)[cases[n].start + offset] = value(id, n, offset);
            }
        }
    }
    std::array<QList<float>, 3> before;
    for (int id = 0; id < 3; ++id) {
        before[id] = pattern_a->CopyCurve(id);
    }
    Open(pattern_a);
    Select({notes[0], notes[1], notes[2], notes[3], notes[4], notes[5]});
    controller->QuanTizeSelectedNotes();
    ASSERT_EQ(stack()->count(), 1);
    for (int n = 0; n < kNotes; ++n) {
        ASSERT_EQ(notes[n]->start_pos(), cases[n].quantized) << n;
    }
    // New places are looked up before old ones, because they overlap. Tick 250 is in the first
    // note's old span (30 to 270) but also in the second note's new one (240 to 480), so it holds
    // the second note's offset 10. Tick 650 lies only in an old span and is blank; tick 695 lies
    // in neither and keeps 50.
    const auto expected = [&](int id, int tick) {
        for (int n = 0; n < kNotes; ++n) {
            if (tick >= cases[n].quantized && tick < cases[n].quantized + cases[n].length) {
                return value(id, n, tick - cases[n].quantized);
            }
        }
        for (const Case& c : cases) {
            if (tick >= c.start && tick < c.start + c.length) {
                return -1.0f;
            }
        }
        return before[id][tick];
    };
    const auto check_quantized = [&] {
        for (int id = 0; id < 3; ++id) {
            const QList<float>& curve = pattern_a->GetCurve(id);
            ASSERT_EQ(curve.size(), before[id].size());
            for (int tick = 0; tick < curve.size(); ++tick) {
                ASSERT_FLOAT_EQ(curve[tick], expected(id, tick)) << "curve " << id << " tick " << tick;
            }
        }
    };
    check_quantized();

    stack()->undo();
    for (int id = 0; id < 3; ++id) {
        // Compares whole lists exactly, size included: undo has to put the stored values back, not
        // compute them again.
        ASSERT_EQ(pattern_a->GetCurve(id), before[id]) << "curve " << id;
    }
    stack()->redo();
    check_quantized();
}

TEST_F(NoteOperationsTest, TheCornerQuantizeButtonQuantizesTheSelectionAsOneStep) {
    const auto a = AddNote(pattern_a, 60, 100, 60);
    const auto b = AddNote(pattern_a, 181, 100, 62);
    Open(pattern_a);
    Select({a, b});
    QPushButton* button = view->GetCornerWidget()->quantize_button();
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(a->start_pos(), 0);
    EXPECT_EQ(b->start_pos(), 240);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("量化音符"));
    stack()->undo();
    EXPECT_EQ(a->start_pos(), 60);
    EXPECT_EQ(b->start_pos(), 181);

    // Like the K key, it rests while MIDI recording is armed (edits are otherwise allowed then);
    // it used to quantize.
    AudioControl::GetInstance()->SetMidiRecordMode(true);
    // Shows that the transport itself still allows edits, so the disabled button below is due to
    // the recording mode alone.
    ASSERT_TRUE(AudioControl::GetInstance()->CanOperate());
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(a->start_pos(), 60);
    // The undone step stays on the stack and counts, and a new push would replace it and give 1
    // again. The start position checked just before is therefore what shows that nothing was
    // quantized.
    EXPECT_EQ(stack()->count(), 1);
    // Recording mode has to end here, or it would still hold the button back and hide the effect
    // of the transport checked next.
    AudioControl::GetInstance()->SetMidiRecordMode(false);
    EXPECT_TRUE(button->isEnabled());

    // And while the transport forbids edits.
    AudioControl::GetInstance()->RequestParams(false);
    ASSERT_FALSE(AudioControl::GetInstance()->CanOperate());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(a->start_pos(), 60);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(NoteOperationsTest, AMoveOfSeveralNotesLeavesThePatternSortedAndCheckedBothWays) {
    const auto a = AddNote(pattern_a, 0, 240, 60);
    const auto b = AddNote(pattern_a, 240, 240, 62);
    const auto c = AddNote(pattern_a, 1000, 240, 64);
    Open(pattern_a);
    Select({a, b});
    controller->MoveSelectedNotes(900, 0, false);
    ASSERT_EQ(a->start_pos(), 900);
    ASSERT_EQ(b->start_pos(), 1140);
    // After the move a covers 900 to 1140, c 1000 to 1240 and b 1140 to 1380. By start tick c now
    // sits between the two moved notes, and it overlaps both of them, so all three are marked
    // although c itself never moved.
    const QList<std::shared_ptr<Note>> moved_order{a, c, b};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pattern_a->GetNote(i), moved_order[i]) << i;
        EXPECT_EQ(pattern_a->GetNote(i)->state(), Note::kStateOverlap) << i;
    }
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    const QList<std::shared_ptr<Note>> order{a, b, c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pattern_a->GetNote(i), order[i]) << i;
        // Back in place, a ends at 240 exactly where b begins. Notes that only touch are valid,
        // and c has to lose its mark as well.
        EXPECT_TRUE(pattern_a->GetNote(i)->IsValid()) << i;
    }
    stack()->redo();
    EXPECT_EQ(pattern_a->GetNote(1), c);
    EXPECT_EQ(c->state(), Note::kStateOverlap);
}

// Moving or pasting notes past the pattern's end lengthens it; undo must give back every curve
// tick as it was, the new ticks blank.
TEST_F(NoteOperationsTest, UndoOfAMoveOrPastePastThePatternEndRestoresEveryCurveTick) {
    work->set_is_open_adsorb(false);  // pastes start at the play position itself
    struct Case {
        const char* name;
        bool paste;
        int key_delta;
    };
    for (const Case& c : {Case{"move", false, 0}, Case{"move_and_transpose", false, 2}, Case{"paste", true, 0}}) {
        SCOPED_TRACE(c.name);
        auto pattern = std::make_shared<SingPattern>(QStringLiteral("C"), 19200, 3840, 0, 3840);
        track->AddPattern(pattern);
        // Ends exactly at the pattern's end, 3360 + 480 = 3840, so a small shift to the right is
        // enough to make the pattern grow.
        const auto note = AddNote(pattern, 3360, 480, 60);
        for (int id = 0; id < 3; ++id) {
            for (int tick = 3000; tick <= 3840; ++tick) {
                pattern->GetCurve(id)[tick] = 60.0f + id + tick * 0.001f;
            }
        }
        std::array<QList<float>, 3> before;
        for (int id = 0; id < 3; ++id) {
            before[id] = pattern->CopyCurve(id);
        }
        controller->SwitchPattern(track, pattern);
        controller->scene()->clearSelection();
        Item(note)->setSelected(true);
        // The index is compared, not the count: each round ends with an undone step on the stack,
        // which the next push replaces, so the count would not change from round to round.
        const int steps = stack()->index();
        if (c.paste) {
            controller->CopySelectedNotes();
            AudioControl::GetInstance()->Seek(work->TickToSecond(19200 + 3700), true);
            controller->PasteNotes(false);
        } else {
            controller->MoveSelectedNotes(600, c.key_delta, false);
        }
        ASSERT_EQ(stack()->index(), steps + 1) << "one step";
        ASSERT_GT(pattern->real_dur(), 3840) << "the pattern grew";
        // Looks 100 ticks into the new note, whose source is tick 3460 with 63.46 on the pitch
        // curve. The plain move and the paste keep that value; transposing by 2 gives 65.46, since
        // pitch follows the key.
        EXPECT_NEAR(pattern->GetCurve(0)[c.paste ? 3700 + 100 : 3960 + 100], 60.0f + 3460 * 0.001f + c.key_delta,
                    1e-3);

        stack()->undo();
        for (int id = 0; id < 3; ++id) {
            const QList<float>& curve = pattern->GetCurve(id);
            for (int tick = 0; tick < curve.size(); ++tick) {
                // The curves may stay longer than they were before the edit; ticks past the old
                // size have no earlier value and must read as blank.
                const float expected = tick < before[id].size() ? before[id][tick] : -1.0f;
                ASSERT_FLOAT_EQ(curve[tick], expected) << "curve " << id << " tick " << tick;
            }
        }
        stack()->redo();
        stack()->undo();
        // Tick 4000 is past the old end and inside the new span in each case (3960 to 4440 for the
        // moves, 3700 to 4180 for the paste), so a value here would mean that the second undo left
        // something behind.
        EXPECT_FLOAT_EQ(pattern->GetCurve(1)[4000], -1.0f);
    }
}

// A move of several notes keeps only the old values of the ticks it touches, and only of the
// curves it changes. Every tick of all three curves must still match the whole-curve move, and
// come back through undo, redo, undo and redo: a key move leaves energy and volume alone, a note
// past the pattern's end carries only its ticks inside the pattern, a curve blank under the
// moved span keeps its values elsewhere, old and new ticks overlap or lie apart.
TEST_F(NoteOperationsTest, AMoveOfSeveralNotesGivesBackEveryCurveTickThroughUndoAndRedo) {
    struct Case {
        const char* name;
        int tick_delta;
        int key_delta;
        bool last_past_end;  // the last note runs 240 ticks past the pattern's end
    };
    const Case cases[] = {
        {"key", 0, 3, false},
        {"key, last note past the end", 0, -2, true},
        {"time, overlapping its old ticks", 120, 0, false},
        {"time back to the start", -960, 0, false},
        {"time and key past the end", 2400, 1, true},
        {"time, last note past the end", 240, 0, true},
    };
    constexpr int kLength = 3840;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pattern = std::make_shared<SingPattern>(QStringLiteral("C"), 19200, kLength, 0, kLength);
        track->AddPattern(pattern);
        const auto a = AddNote(pattern, 960, 480, 60);
        const auto b = AddNote(pattern, 1680, 240, 62);
        const auto last = AddNote(pattern, c.last_past_end ? kLength - 240 : 2400, 480, 64);
        // Pitch: a ramp with gaps and a value above the editable range; energy everywhere;
        // volume only outside the moved span, so it is blank under every touched tick but one side.
        for (int tick = 0; tick <= kLength; ++tick) {
            // Seven blank ticks in each run of 97 put gaps inside the notes. They have to travel
            // with the move as blanks, and a key change must not turn -1 into a pitch.
            pattern->GetCurve(0)[tick] = tick % 97 < 7 ? -1.0f : 50.0f + tick * 0.01f;
            pattern->GetCurve(1)[tick] = 0.25f + tick * 0.0001f;
            // In the move back by 960 the span 960 to 2880 lands on 0 to 1920. The volume there is
            // blank at the source, so the values 0.5 below tick 900 must be overwritten with
            // blanks and then return on undo.
            pattern->GetCurve(2)[tick] = tick < 900 ? 0.5f : -1.0f;
        }
        // Above 127, the highest value a key change shifts, so 130 has to arrive unchanged while
        // its neighbours move by the key step.
        pattern->GetCurve(0)[1000] = 130.0f;
        std::array<QList<float>, 3> before;
        for (int id = 0; id < 3; ++id) {
            before[id] = pattern->CopyCurve(id);
        }
        controller->SwitchPattern(track, pattern);
        controller->scene()->clearSelection();
        for (const auto& note : {a, b, last}) {
            Item(note)->setSelected(true);
        }
        const int steps = stack()->index();
        controller->MoveSelectedNotes(c.tick_delta, c.key_delta, false);
        ASSERT_EQ(stack()->index(), steps + 1) << "one step";
        ASSERT_EQ(a->start_pos(), 960 + c.tick_delta);

        // The whole-curve move: clear the old span, write what it held (up to the old end of the
        // pattern) at the new place, editable pitches shifted; new ticks start blank.
        const int size = static_cast<int>(pattern->GetCurve(0).size());
        const int old_start = 960;
        // The last note has already moved, so its old start is found by taking the shift off
        // again. With the note past the end this gives 3600 + 480 = 4080.
        const int old_end = last->start_pos() - c.tick_delta + 480;
        // Only ticks inside the old pattern can be carried: 3840 - 960 = 2880 when the last note
        // runs to 4080, and 2880 - 960 = 1920 otherwise.
        const int count = std::min(old_end, kLength) - old_start;
        std::array<QList<float>, 3> old_curves;
        std::array<QList<float>, 3> moved;
        for (int id = 0; id < 3; ++id) {
            old_curves[id] = before[id];
            old_curves[id].resize(size, -1.0f);
            moved[id] = old_curves[id];
            // A pure key move inside the pattern writes each tick back where it was, so nothing
            // needs clearing. With the last note past the end, the carried ticks stop before 3840
            // while the cleared span goes on: pitch tick 3840 held 88.4 and ends up blank.
            if (c.tick_delta != 0 || count != old_end - old_start) {
                std::fill(moved[id].begin() + old_start, moved[id].begin() + std::min(old_end, size), -1.0f);
            }
            for (int k = 0; k < count && old_start + c.tick_delta + k < size; ++k) {
                // Read from the untouched old curve, not from the one being written. With a shift
                // of 120, tick 1080 is both a target and a later source, and reading it back from
                // the result would carry the first ticks along twice.
                float value = old_curves[id][old_start + k];
                if (id == 0 && value >= 0 && value <= 127) {
                    value += static_cast<float>(c.key_delta);
                }
                moved[id][old_start + c.tick_delta + k] = value;
            }
        }
        const auto expect_curves = [&](const std::array<QList<float>, 3>& expected, const char* when) {
            for (int id = 0; id < 3; ++id) {
                const QList<float>& curve = pattern->GetCurve(id);
                // The length has to stay the same after undo too: the ticks gained by the move are
                // blanked, not cut off.
                ASSERT_EQ(curve.size(), size) << when;
                for (int tick = 0; tick < size; ++tick) {
                    ASSERT_EQ(curve[tick], expected[id][tick]) << when << ", curve " << id << " tick " << tick;
                }
            }
        };
        expect_curves(moved, "after the move");
        stack()->undo();
        expect_curves(old_curves, "after undo");
        stack()->redo();
        expect_curves(moved, "after redo");
        stack()->undo();
        expect_curves(old_curves, "after the second undo");
        stack()->redo();
        expect_curves(moved, "after the second redo");
    }
}

struct BreathCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, which is what GoogleTest accepts there.
    const char* name;
    int previous_start;  // -1: the note is the pattern's first
    int start;
    int expected_ticks;  // 0: refused
};

// GoogleTest finds this by its name and argument types and uses it to print the parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const BreathCase& c, std::ostream* out) { *out << c.name; }

class BreathTest : public NoteOperationsTest, public ::testing::WithParamInterface<BreathCase> {};

TEST_P(BreathTest, BreathLengthFollowsTheGapBeforeTheNote) {
    const BreathCase& c = GetParam();
    // The earlier note is 100 ticks long, but the cases are named by the distance between the two
    // starts, not by the silence between the notes.
    if (c.previous_start >= 0) {
        AddNote(pattern_a, c.previous_start, 100, 60);
    }
    const auto note = AddNote(pattern_a, c.start, 240, 62);
    Open(pattern_a);
    Select({note});
    Press(QKeySequence(Qt::Key_V));
    if (c.expected_ticks == 0) {
        EXPECT_EQ(TakeToast(), QStringLiteral("无法在此处插入呼吸"));
        EXPECT_EQ(stack()->count(), 0);
        EXPECT_EQ(note->GetSpLen(), 0);
        return;
    }
    EXPECT_EQ(note->user_sp_len(), c.expected_ticks);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("修改呼吸"));
    // The same key removes it again.
    Press(QKeySequence(Qt::Key_V));
    // -1 stands for no breath set by the user, which differs from the 0 that GetSpLen() returns
    // for a note without one. Taking the breath away is a step of its own.
    EXPECT_EQ(note->user_sp_len(), -1);
    EXPECT_EQ(stack()->count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, BreathTest,
    ::testing::Values(BreathCase{"first_note_0_2_s_in", -1, 192, 192}, BreathCase{"first_note_0_1_s_in", -1, 96, 0},
                      BreathCase{"previous_start_0_5_s_before", 0, 480, 288},
                      BreathCase{"previous_start_0_4_s_before", 0, 384, 240},
                      BreathCase{"previous_start_0_25_s_before", 0, 240, 0}),
    [](const ::testing::TestParamInfo<BreathCase>& info) { return std::string(info.param.name); });

TEST_F(NoteOperationsTest, ArrowsStepTheSelectionOrMoveSeveralNotesByAGridStep) {
    const auto a = AddNote(pattern_a, 0, 240, 60);
    const auto b = AddNote(pattern_a, 480, 240, 62);
    const auto c = AddNote(pattern_a, 960, 240, 64);
    Open(pattern_a);
    // With a single note selected the arrows change the selection and leave the notes alone; from
    // two notes on they move them by 120 ticks.
    Select({b});
    Press(QKeySequence(Qt::Key_Right));
    EXPECT_FALSE(Item(b)->isSelected());
    EXPECT_TRUE(Item(c)->isSelected());
    Press(QKeySequence(Qt::Key_Right));
    EXPECT_TRUE(Item(c)->isSelected()) << "the last note stays selected";
    Select({a});
    Press(QKeySequence(Qt::Key_Left));
    EXPECT_TRUE(Item(a)->isSelected());
    EXPECT_EQ(stack()->count(), 0);

    Select({a, b});
    Press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(a->start_pos(), 0) << "none moves when one sits at the pattern start";
    EXPECT_EQ(b->start_pos(), 480);
    Press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(a->start_pos(), 120);
    EXPECT_EQ(b->start_pos(), 600);
    // Only the move to the right was pushed; the refused move to the left before it left no step.
    EXPECT_EQ(stack()->count(), 1);
    Press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(a->start_pos(), 0);
    EXPECT_EQ(b->start_pos(), 480);

    Press(QKeySequence(Qt::Key_Up));
    Press(QKeySequence(QStringLiteral("Shift+Down")));
    // Up adds one key and Shift+Down takes off an octave: 60 + 1 - 12 = 49 and 62 + 1 - 12 = 51.
    EXPECT_EQ(a->key_index(), 49);
    EXPECT_EQ(b->key_index(), 51);

    controller->scene()->clearSelection();
    // The keys that move notes are switched off without a selection, while the breath key stays
    // on.
    EXPECT_FALSE(Shortcut(QKeySequence(Qt::Key_Up))->isEnabled());
    EXPECT_TRUE(Shortcut(QKeySequence(Qt::Key_V))->isEnabled());
}

TEST_F(NoteOperationsTest, KeyboardEditsDoNothingWhileTheTransportForbidsEdits) {
    // Each key would change something here: a breath of 0.3 s, a move to 480, a key up, b selected.
    const auto a = AddNote(pattern_a, 500, 240, 60);
    const auto b = AddNote(pattern_a, 960, 240, 62);
    Open(pattern_a);
    Select({a});
    AudioControl::GetInstance()->RequestParams(false);  // a request without its reply yet
    ASSERT_FALSE(AudioControl::GetInstance()->CanOperate());
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_V), QKeySequence(Qt::Key_K), QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Right)}) {
        // Press skips a disabled shortcut, so the test holds whether a key is switched off or its
        // handler refuses; what counts is that nothing changes.
        Press(keys);
        EXPECT_EQ(stack()->count(), 0) << keys.toString().toStdString();
    }
    EXPECT_EQ(a->start_pos(), 500);
    EXPECT_EQ(a->key_index(), 60);
    EXPECT_EQ(a->GetSpLen(), 0);
    EXPECT_TRUE(Item(a)->isSelected());
    EXPECT_FALSE(Item(b)->isSelected());
}

TEST_F(NoteOperationsTest, ClipboardActionsReachTheNotesOnlyWithTheirFocus) {
    work->set_is_open_adsorb(false);  // pastes start at the play position itself
    const auto a = AddNote(pattern_a, 0, 240, 60);
    const auto b = AddNote(pattern_a, 480, 240, 62);
    Open(pattern_a);
    ZLClipBoard* board = ZLClipBoard::GetInstance();
    // The arrangement is not open here; its checks answer "nothing selected".
    board->SetTrackSelectionCheck([] { return false; });
    board->SetPatternSelectionCheck([] { return false; });
    board->set_focus_type(ZLClipBoard::kFocusPatterns);
    // With the focus on patterns, selecting all must go to the arrangement and leave the notes
    // alone, even though the piano roll is the view that is open.
    board->SelectAll();
    EXPECT_FALSE(Item(a)->isSelected());

    board->set_focus_type(ZLClipBoard::kFocusNotes);
    board->SelectAll();
    EXPECT_TRUE(Item(a)->isSelected());
    EXPECT_TRUE(Item(b)->isSelected());
    // A mode change clears the selection; select again in each mode.
    controller->SetPitchMode(true);
    board->SelectAll();
    // Proves that a note is selected, so the refusal on the next line comes from the pitch mode
    // and not from an empty selection.
    ASSERT_TRUE(Item(a)->isSelected());
    EXPECT_FALSE(board->CanOperate()) << "no note edits in pitch mode";
    controller->SetPitchMode(false);
    board->SelectAll();
    ASSERT_TRUE(board->CanOperate());
    // Cutting fills the clipboard and deletes the notes, but only the deletion is a step on the
    // stack, and it carries the text of a plain delete.
    board->Cut();
    EXPECT_EQ(pattern_a->GetNoteCount(), 0);
    EXPECT_EQ(board->content_type(), ZLClipBoard::kFocusNotes);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("删除音符"));
    SeekPattern(2000);
    board->Paste();
    EXPECT_EQ(Starts(), (QList<int>{2000, 2480}));
    board->DeSelect();
    EXPECT_TRUE(controller->scene()->selectedItems().isEmpty());

    // The context menu takes the keyboard as a popup; its entries must still reach the notes.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    // The event is sent straight to the view, so the test chooses the reason itself and does not
    // depend on how the platform moves the focus. Of the two reasons tried, only the one that is
    // not a popup takes the focus away from the notes.
    QCoreApplication::sendEvent(view.get(), &popup);
    EXPECT_EQ(board->focus_type(), ZLClipBoard::kFocusNotes);
    QFocusEvent away(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(view.get(), &away);
    EXPECT_EQ(board->focus_type(), ZLClipBoard::kFocusNone);
}

TEST_F(NoteOperationsTest, ContextMenuOffersTheNoteActionsInOrder) {
    const auto a = AddNote(pattern_a, 0, 240, 60);
    const auto b = AddNote(pattern_a, 480, 240, 62);
    Open(pattern_a);
    // Looks the menu up by its object name on each call and returns its entries as texts, with a
    // bar for a separator. A missing menu gives null and an empty list, so the caller must check
    // the pointer before using it.
    auto entries = [this] {
        auto* menu = view->findChild<ZLMenu*>(QStringLiteral("note_context_menu"));
        QStringList texts;
        if (menu != nullptr) {
            for (QAction* action : menu->actions()) {
                texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
            }
        }
        return std::pair{menu, texts};
    };

    Select({a, b});
    controller->ShowNoteContextMenu(Item(a));
    auto [menu, texts] = entries();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts, (QStringList{"剪切", "复制", "粘贴", "克隆", "删除", "分割", "量化", "|", "编辑全部歌词",
                                  "由此编辑歌词", "|", "升八度", "降八度"}));
    EXPECT_FALSE(menu->actions()[2]->isEnabled()) << "nothing to paste yet";
    // The last entry lowers by an octave, and it acts on the whole selection, not only on the
    // clicked note: 60 to 48 and 62 to 50.
    menu->actions().last()->trigger();
    EXPECT_EQ(a->key_index(), 48);
    EXPECT_EQ(b->key_index(), 50);
    // The menu has to go before the next one is opened, or the lookup by name could find the old
    // one again.
    delete menu;

    // Set directly on the note and not through a command. A breath on the selected note adds an
    // entry after the quantize entry, behind a separator, at index 8.
    b->set_user_sp_len(100);
    Select({b});
    controller->CopySelectedNotes();
    controller->ShowNoteContextMenu(Item(b));
    std::tie(menu, texts) = entries();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    // An ASSERT, because index 8 is triggered next and would be some other action if the order
    // were different.
    ASSERT_EQ(texts.mid(7, 2), (QStringList{"|", "删除呼吸"}));
    menu->actions()[8]->trigger();
    EXPECT_EQ(b->user_sp_len(), -1);
    delete menu;
}

TEST_F(NoteOperationsTest, LyricDialogShowsTheLyricsFromTheClickedNoteAndAppliesTheTextAsOneStep) {
    const auto a = AddNote(pattern_a, 0, 240, 60);
    const auto b = AddNote(pattern_a, 480, 240, 62);
    const auto c = AddNote(pattern_a, 960, 240, 64);
    a->set_lyric(QStringLiteral("我"));
    b->set_lyric(QStringLiteral("rock"));
    c->set_lyric(QStringLiteral("好"));
    Open(pattern_a);
    // Selects the clicked note, opens its menu, triggers the entry with this text and returns the
    // dialog it opened, or null if menu or dialog is missing. The menu is deleted here; the dialog
    // is left to the caller, who must delete it before the next call so that the lookup by name
    // finds the new one.
    auto open_from = [this](SingNoteItem* clicked, const QString& entry) -> OpEditDialog* {
        Select({clicked->GetNote()});
        controller->ShowNoteContextMenu(clicked);
        auto* menu = view->findChild<ZLMenu*>(QStringLiteral("note_context_menu"));
        if (menu == nullptr) {
            return nullptr;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
            }
        }
        delete menu;
        return view->findChild<OpEditDialog*>(QStringLiteral("lyric_dialog"));
    };

    auto content = [](OpEditDialog* d) { return d->findChild<QTextEdit*>(QStringLiteral("content_line_edit")); };
    auto confirm = [](OpEditDialog* d) { d->findChild<QPushButton*>(QStringLiteral("confirm_bt"))->click(); };

    OpEditDialog* dialog = open_from(Item(b), QStringLiteral("由此编辑歌词"));
    ASSERT_NE(dialog, nullptr);
    // A Latin word is followed by a space so that it can be told apart from what comes next.
    EXPECT_EQ(content(dialog)->toPlainText(), QStringLiteral("rock 好"));
    // Two characters without a space are still two lyrics: the first goes to the clicked note b
    // and the dash to the note after it, c.
    content(dialog)->setPlainText(QStringLiteral("爱-"));
    confirm(dialog);
    EXPECT_EQ(a->lyric(), QStringLiteral("我")) << "notes before the clicked one keep their lyrics";
    EXPECT_EQ(b->lyric(), QStringLiteral("爱"));
    // The pronunciation is not typed in; applying the text sets it from the new lyric, and the
    // test asks the same pinyin lookup for it.
    EXPECT_EQ(b->pronouncing(), QString::fromStdString(Pinyin::GetFirstPinyin(QStringLiteral("爱"))));
    EXPECT_EQ(c->lyric(), QStringLiteral("-"));
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_EQ(b->lyric(), QStringLiteral("rock"));
    EXPECT_EQ(c->lyric(), QStringLiteral("好"));
    delete dialog;

    // Opened from the last note on purpose: the entry for all lyrics starts at the pattern's first
    // note, whichever note was clicked.
    dialog = open_from(Item(c), QStringLiteral("编辑全部歌词"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(content(dialog)->toPlainText(), QStringLiteral("我rock 好"));
    // An empty text is refused with a toast and does not wipe the lyrics.
    content(dialog)->clear();
    confirm(dialog);
    EXPECT_EQ(TakeToast(), QStringLiteral("输入为空"));
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(a->lyric(), QStringLiteral("我"));
    delete dialog;
}

}  // namespace
}  // namespace zerlin::test
