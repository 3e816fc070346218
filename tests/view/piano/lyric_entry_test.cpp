/*
 * Checks how typed text becomes note lyrics and readings, from splitting into tokens up to the
 * undo step that stores them. Text typed into a row stays in the editor until edit mode ends,
 * which commits it to the notes through the undo stack; some tests skip the editor and hand tokens
 * straight to ApplyLyrics. The manager behind all this is a single shared instance, so each
 * fixture test leaves edit mode before its scene is torn down. Later tests cover hit testing, box
 * widths, mouse clicks and the tone buttons of rap patterns.
 */
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include "util/pinyin/pinyin.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/piano_fixture.h"
#include "view/piano/text_edit_item.h"
#include "view/piano/tone_edit_item.h"

namespace zerlin::test {
namespace {

EditWordManager* Manager() { return EditWordManager::GetInstance(); }

TEST(EditWordManagerTokenize, SplitsCharactersDigitsDashesAndLatinWords) {
    struct Case {
        QString text;
        QStringList tokens;
    };
    // Latin letters in a row form one lower-case token, while each Chinese character, digit and
    // dash stands alone. A dash also ends the word before it, so "Rock-n-Roll" gives five tokens.
    // Spaces and punctuation separate words but yield no token.
    const std::vector<Case> cases{
        {QStringLiteral("我爱Rock-n-Roll 2024!"),
         {"我", "爱", "rock", "-", "n", "-", "roll", "2", "0", "2", "4"}},
        {QStringLiteral("Hello, World"), {"hello", "world"}},
        {QStringLiteral("la-"), {"la", "-"}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("ab\ncd"), {"abcd"}},  // line feeds vanish, they do not separate
        {QStringLiteral("こんにちは ÄÖ"), {}},  // other scripts and non-ASCII letters are dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditWordManager::Tokenize(c.text), c.tokens) << c.text.toStdString();
    }
}

// Four notes in pattern A at ticks 0, 480, 960, 1440 (each 480 long, key 60), lyric "啦".
class LyricEntryTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        for (int i = 0; i < 4; ++i) {
            // The first note is only 300 ticks long, which leaves a gap of 180 before the second
            // at 480. The sustain case needs that gap to have something to stretch over.
            notes.push_back(AddNote(pattern_a, 480 * i, i == 0 ? 300 : 480, 60));
            notes.back()->set_lyric(QStringLiteral("啦"));
            notes.back()->SetPronunciation(QStringLiteral("la"));
        }
    }
    // The manager outlives the fixture, so editing has to end while the items it may point to
    // still exist.
    void TearDown() override {
        Manager()->SetEditMode(false);
        PianoFixture::TearDown();
    }
    // Needs an open pattern, since the items are looked up from it. Edit mode is switched on
    // before the row is chosen.
    void Edit(int note, bool lyric = true) {
        Manager()->SetEditMode(true);
        SingNoteItem* item = Item(notes[note]);
        Manager()->SetEditItem(lyric ? item->lyric_item() : item->pinyin_item());
    }
    QStringList Lyrics() const {
        QStringList out;
        for (const auto& n : notes) {
            out << n->lyric();
        }
        return out;
    }
    // The cast only satisfies the list's element type; the pointer is compared, not written
    // through.
    bool SceneItemsContain(QPointF p, const QGraphicsItem* item) const {
        return controller->scene()->items(p).contains(const_cast<QGraphicsItem*>(item));
    }
    QStringList Readings() const {
        QStringList out;
        for (const auto& n : notes) {
            out << n->pronouncing();
        }
        return out;
    }

    std::vector<std::shared_ptr<Note>> notes;
};

TEST_F(LyricEntryTest, APhraseOnTheFirstNoteIsOneUndoStepWithThePhraseReading) {
    Open(pattern_a);
    Edit(0);
    ASSERT_EQ(Manager()->current_item(), Item(notes[0])->lyric_item());
    EXPECT_EQ(Manager()->editor()->text(), QStringLiteral("啦"));
    Manager()->editor()->setText(QStringLiteral("一闪一闪"));
    // Leaving edit mode is what commits the text, so the stack is checked only after this call.
    Manager()->SetEditMode(false);

    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(Lyrics(), QStringList({"一", "闪", "一", "闪"}));
    // The expected readings come from converting the whole phrase at once, because a character's
    // reading can depend on its neighbours. Converting one character at a time could give another
    // result.
    QStringList phrase;
    for (const auto& s : Pinyin::TextToPinyin(QStringLiteral("一闪一闪"))) {
        phrase << QString::fromStdString(s);
    }
    EXPECT_EQ(Readings(), phrase);
    EXPECT_EQ(Manager()->current_item(), nullptr);
    EXPECT_EQ(Item(notes[0])->lyric_item()->proxy(), nullptr);

    // Lyrics and readings changed in one command, so a single undo has to bring both back.
    stack()->undo();
    EXPECT_EQ(Lyrics(), QStringList({"啦", "啦", "啦", "啦"}));
    EXPECT_EQ(Readings(), QStringList({"la", "la", "la", "la"}));
}

TEST_F(LyricEntryTest, TokensAreDistributedFromTheEditedNote) {
    // The start field is the index of the note that takes the first token, first_length is the
    // length expected of note 0, and commands is the number of undo steps the call should push.
    struct Case {
        const char* name;
        int rap_type;
        int start;
        QString text;
        QStringList lyrics;
        QStringList readings;
        int first_length;
        int commands;
    };
    // With "la-" the dash lands on the second note, and the first grows from 300 to 480 ticks to
    // reach it. A dash on the first note has no note before it, so not even a command is pushed.
    // "Hello, World again" from index 2 has three tokens for two notes, and "again" is dropped.
    const std::vector<Case> cases{
        {"a sustain stretches the note before it", -1, 0, QStringLiteral("la-"),
         {"la", "-", "啦", "啦"}, {"la", "-", "la", "la"}, 480, 1},
        {"a sustain on the first note changes nothing", -1, 0, QStringLiteral("-"),
         {"啦", "啦", "啦", "啦"}, {"la", "la", "la", "la"}, 300, 0},
        {"digits get fixed readings", -1, 1, QStringLiteral("30"),
         {"啦", "3", "0", "啦"}, {"la", "san", "ling", "la"}, 300, 1},
        {"Latin words are their own reading; extra tokens are ignored", -1, 2, QStringLiteral("Hello, World again"),
         {"啦", "啦", "hello", "world"}, {"la", "la", "hello", "world"}, 300, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pattern_a->set_rap_type(c.rap_type);
        Open(pattern_a);
        stack()->clear();  // an undone command would be replaced, not added to
        Manager()->ApplyLyrics(controller.get(), c.start, EditWordManager::Tokenize(c.text));
        EXPECT_EQ(Lyrics(), c.lyrics);
        EXPECT_EQ(Readings(), c.readings);
        EXPECT_EQ(notes[0]->width_pos(), c.first_length);
        EXPECT_EQ(stack()->count(), c.commands);
        // The cases share the same four notes, so each one has to put back what it changed before
        // the next runs.
        if (c.commands > 0) {
            stack()->undo();
        }
        EXPECT_EQ(Lyrics(), QStringList({"啦", "啦", "啦", "啦"}));
        EXPECT_EQ(notes[0]->width_pos(), 300);
        controller->SwitchPattern(nullptr, nullptr);
    }
}

TEST_F(LyricEntryTest, InARapPatternASustainIsTheSyllableLa) {
    // A lyric other than "啦" is set first, as otherwise the result would look the same as no
    // change at all.
    notes[1]->set_lyric(QStringLiteral("x"));
    pattern_a->set_rap_type(1);
    Open(pattern_a);
    Manager()->ApplyLyrics(controller.get(), 1, {"-"});
    EXPECT_EQ(notes[1]->lyric(), QStringLiteral("啦"));
    EXPECT_EQ(notes[1]->pronouncing(), QString::fromStdString(Pinyin::GetFirstPinyin(QStringLiteral("啦"))));
    EXPECT_EQ(notes[0]->width_pos(), 300);  // no sustain: the note before keeps its length
}

TEST_F(LyricEntryTest, ATokenEqualToTheLyricKeepsAHandEditedReading) {
    // This is not what a conversion of "啦" would give, so a recomputed reading would show up.
    notes[1]->SetPronunciation(QStringLiteral("custom"));
    Open(pattern_a);
    Manager()->ApplyLyrics(controller.get(), 0, {"一", "啦", "二"});
    EXPECT_EQ(notes[1]->pronouncing(), QStringLiteral("custom"));
    EXPECT_EQ(notes[0]->lyric(), QStringLiteral("一"));
    EXPECT_EQ(notes[2]->lyric(), QStringLiteral("二"));
    // Past the last note: nothing to apply, nothing pushed.
    const int before = stack()->count();
    Manager()->ApplyLyrics(controller.get(), 9, {"三"});
    EXPECT_EQ(stack()->count(), before);
}

TEST_F(LyricEntryTest, PinyinRowTakesAtMostSixLettersAndStoresLowerCase) {
    Open(pattern_a);
    Edit(1, false);
    QLineEdit* editor = Manager()->editor();
    // The row is emptied first, so that only the typed letters count towards the limit of six.
    editor->clear();
    // The digit is refused without using up a place, then Z, h, O, N, G and G fill the six and
    // "uo" is refused. The editor keeps the capitals; lower case comes with the commit.
    QTest::keyClicks(editor, QStringLiteral("Zh1ONGGuo"));
    EXPECT_EQ(editor->text(), QStringLiteral("ZhONGG"));
    // Tab keeps edit mode and moves to the next note's pinyin row without committing yet.
    Manager()->EditNextNote();
    EXPECT_TRUE(Manager()->IsEditMode());
    EXPECT_EQ(Manager()->current_item(), Item(notes[2])->pinyin_item());
    EXPECT_EQ(stack()->count(), 0);
    // Ending edit mode commits the reading typed for the note left earlier, although the editor
    // now sits on another one.
    Manager()->SetEditMode(false);
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(notes[1]->pronouncing(), QStringLiteral("zhongg"));
    EXPECT_EQ(notes[1]->lyric(), QStringLiteral("啦"));
}

TEST_F(LyricEntryTest, TabOnTheLastNoteAndReturnEndEditMode) {
    Open(pattern_a);
    Edit(3);
    Manager()->EditNextNote();
    EXPECT_FALSE(Manager()->IsEditMode());
    EXPECT_EQ(Manager()->current_item(), nullptr);

    Edit(2);
    Manager()->editor()->setText(QStringLiteral("好"));
    QTest::keyClick(Manager()->editor(), Qt::Key_Return);
    EXPECT_FALSE(Manager()->IsEditMode());
    EXPECT_EQ(notes[2]->lyric(), QStringLiteral("好"));
}

TEST_F(LyricEntryTest, RowsStayOutOfHitTestsOutsideEditMode) {
    Open(pattern_a);
    SingNoteItem* item = Item(notes[1]);
    TextEditItem* lyric = item->lyric_item();
    ASSERT_NE(lyric, nullptr);
    // The point lies inside the 36 by 22 box that the row occupies in edit mode.
    const QPointF middle = lyric->mapToScene(QPointF(10, 11));
    // Outside edit mode the lyric row draws its text but a press finds the note.
    EXPECT_FALSE(lyric->boundingRect().isEmpty());
    // The scene's point lookup goes by shape, so an empty shape lets presses through while the
    // non-empty bounding rectangle still allows painting.
    EXPECT_TRUE(lyric->shape().isEmpty());
    EXPECT_FALSE(item->pinyin_item()->isVisible());
    EXPECT_FALSE(SceneItemsContain(middle, lyric));
    EXPECT_TRUE(SceneItemsContain(middle, item));

    Manager()->SetEditMode(true);
    EXPECT_TRUE(item->pinyin_item()->isVisible());
    // A union with the box equals the rectangle itself only if the rectangle already contains the
    // box.
    EXPECT_EQ(lyric->boundingRect(), QRectF(0, 0, 36, 22).united(lyric->boundingRect()));
    EXPECT_TRUE(SceneItemsContain(middle, lyric));
    Manager()->SetEditMode(false);
    EXPECT_FALSE(item->pinyin_item()->isVisible());
}

// On short notes the pinyin boxes used to lie over their neighbours'.
TEST_F(LyricEntryTest, PinyinBoxesStayWithinTheirNotesAndShowTheWholeReadingOnHover) {
    for (const auto& n : notes) {
        n->SetPronunciation(QStringLiteral("zhuang"));
    }
    Open(pattern_a);
    Manager()->SetEditMode(true);
    struct Case {
        const char* name;
        double zoom;
        bool cut;
    };
    for (const Case& c : {Case{"wide notes show all of it", 4.0, false}, Case{"narrow notes cut it", 0.5, true}}) {
        SCOPED_TRACE(c.name);
        controller->scale_x()->set_scale_factor(c.zoom);
        // The first note is shorter than the others and is left out, so one expected result per
        // zoom fits all the notes checked.
        for (size_t i = 1; i < notes.size(); ++i) {
            SingNoteItem* item = Item(notes[i]);
            TextEditItem* pinyin = item->pinyin_item();
            const QRectF box = pinyin->mapRectToScene(pinyin->boundingRect());
            EXPECT_LE(box.width(), item->NoteRect().width());
            EXPECT_LE(box.right(), item->mapRectToScene(item->NoteRect()).right());
            // Both sides are booleans: the full reading must be shown exactly when the case does
            // not expect a cut.
            EXPECT_EQ(pinyin->ShownText() == QStringLiteral("zhuang"), !c.cut);
            EXPECT_EQ(pinyin->toolTip(), c.cut ? QStringLiteral("zhuang") : QString());
        }
    }
}

TEST_F(LyricEntryTest, DoubleClickOnANoteEditsItsLyricAndAnEmptyClickEndsEditing) {
    // Pen tool on (a tool change leaves edit mode, so it comes first): the closing click must not draw.
    UseTool(1);
    Open(pattern_a);
    SingNoteItem* item = Item(notes[1]);
    // Tick 880 of the pattern, inside the second note, which runs from 480 to 960.
    const QPoint on_note = At(kPatternStart + 480 + 400, 60);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, on_note);
    EXPECT_TRUE(Manager()->IsEditMode());
    EXPECT_EQ(Manager()->current_item(), item->lyric_item());
    // The line edit sits in the scene through a proxy held by the row being edited, so the proxy
    // shows where the editor is.
    ASSERT_NE(item->lyric_item()->proxy(), nullptr);
    EXPECT_EQ(item->lyric_item()->proxy()->widget(), Manager()->editor());

    // A press on the other row of the same note moves the editor there.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->mapFromScene(item->pinyin_item()->mapToScene(QPointF(18, 11))));
    EXPECT_EQ(Manager()->current_item(), item->pinyin_item());

    // A press on empty space only ends edit mode.
    const int count = pattern_a->GetNoteCount();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, At(kPatternStart + 4000, 40));
    EXPECT_FALSE(Manager()->IsEditMode());
    EXPECT_EQ(pattern_a->GetNoteCount(), count);
    EXPECT_EQ(stack()->count(), 0);
}

// A rap pattern on a rap track: each note carries a tone item.
class ToneEditTest : public LyricEntryTest {
protected:
    // Track and pattern become rap before the pattern is opened, so the tests that follow must not
    // open it again.
    void SetUp() override {
        LyricEntryTest::SetUp();
        track->set_is_rap_track(true);
        pattern_a->set_rap_type(2);
        Open(pattern_a);
    }
    // Takes a button index from 0, where index 2 picks tone 3. The centre goes from item to scene
    // to viewport coordinates, because the mouse events are sent to the viewport.
    QPoint ButtonPoint(SingNoteItem* item, int button) const {
        ToneEditItem* tone = item->tone_item();
        return view->mapFromScene(tone->mapToScene(tone->buttons()[button].center()));
    }
};

// The last two notes: no later note's tone row lies over the second one's.
TEST_F(ToneEditTest, FirstClickMovesTheEditorSecondPicksTheTone) {
    SingNoteItem* first = Item(notes[2]);
    SingNoteItem* second = Item(notes[3]);
    ASSERT_NE(second->tone_item(), nullptr);
    Edit(2);
    EXPECT_TRUE(first->tone_item()->expanded());
    EXPECT_FALSE(second->tone_item()->expanded());

    // The second note's tone row is still collapsed, so this click only moves the editor and
    // expands the row; no tone is pending afterwards.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(second, 0));
    EXPECT_EQ(Manager()->current_item(), second->lyric_item());
    EXPECT_TRUE(second->tone_item()->expanded());
    EXPECT_FALSE(first->tone_item()->expanded());
    EXPECT_EQ(notes[3]->tone(), 1);
    EXPECT_FALSE(second->IsEditing());

    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(second, 2));
    // The picked tone is held by the tone item first. The note itself is checked only after edit
    // mode ends and the command is pushed.
    EXPECT_EQ(second->tone_item()->tone(), 3);
    Manager()->SetEditMode(false);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("修改声调"));
    EXPECT_EQ(notes[3]->tone(), 3);

    // Picking the tone the note already has pushes nothing.
    Edit(3);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, ButtonPoint(second, 2));
    // The pick does mark the item as being edited, but the commit finds the same tone 3 and adds
    // no command.
    EXPECT_TRUE(second->IsEditing());
    Manager()->SetEditMode(false);
    EXPECT_EQ(stack()->count(), 1);
}

}  // namespace
}  // namespace zerlin::test
