/*
 * Tests the singer dock as a whole: category chips, search, favourites and auditions of samples.
 * The Dock helper builds the view over a test catalogue with a fake player, and the tests then act
 * through clicks, typed text and signals. Results are read from the hidden flags of the list
 * items, the stored favourites setting and the fake's list of calls. Chip, search text and
 * favourites switch narrow the same set of rows, while playback is shared between a row's box and
 * its card, so a change in one has to reach the other.
 */
#include "view/singer/singer_list_widget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "center/singer_handle.h"
#include "view/singer/avatar_icon.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/singer_intro_widget.h"
#include "view/singer/singer_list_widget_presenter.h"
#include "view/singer/singer_search_widget.h"
#include "view/singer/singer_test_support.h"

namespace zerlin {
namespace {

using testing::FakePreviewPlayer;
using testing::SingerSpec;
using testing::SingerTestEnv;

// A shown dock with its test environment. InitView() runs before InitData(), and the window is
// shown last. The raw player pointer is the one given to the view, so tests can read the calls
// made on it and simulate the end of a sample.
struct Dock {
    explicit Dock(const QList<SingerSpec>& specs) : env(specs), player(new FakePreviewPlayer()) {
        view = std::make_unique<SingerListWidget>(nullptr, player);
        view->InitView();
        view->InitData();
        view->resize(258, 700);
        view->show();
    }

    QStringList ChipTexts() const {
        QStringList texts;
        for (int i = 0; i < view->chip_group()->buttons().size(); ++i) {
            // button(i) looks a chip up by its id, not its position in the group, so this relies
            // on ids running from 0 without gaps and returns the texts in id order.
            texts << view->chip_group()->button(i)->text();
        }
        return texts;
    }
    // Matches the text as shown on the button, so a category holding an ampersand has to be asked
    // for in its doubled form. Gives nullptr when no chip has that text.
    QAbstractButton* Chip(const QString& text) const {
        for (QAbstractButton* chip : view->chip_group()->buttons()) {
            if (chip->text() == text) {
                return chip;
            }
        }
        return nullptr;
    }
    QStringList VisibleNames() const {
        QStringList names;
        for (int i = 0; i < view->RowCount(); ++i) {
            // The item's hidden flag is set by filtering, while a row widget may be invisible just
            // because it is scrolled out of view. Reading the flag counts all rows that pass the
            // filter.
            if (!view->list_widget()->item(i)->isHidden()) {
                names << view->RowAt(i)->singer()->name();
            }
        }
        return names;
    }
    // Returns the first row with this singer name, or nullptr when there is none, so names in a
    // test catalogue should differ.
    ItemSingerListWidget* Row(const QString& name) const {
        for (int i = 0; i < view->RowCount(); ++i) {
            if (view->RowAt(i)->singer()->name() == name) {
                return view->RowAt(i);
            }
        }
        return nullptr;
    }

    // Declaration order matters: the environment is built first, and the view, declared last, is
    // destroyed before it.
    SingerTestEnv env;
    FakePreviewPlayer* player;
    std::unique_ptr<SingerListWidget> view;
};

TEST(SingerChipsTest, EmptyCatalogueGivesTheFixedChipsOnly) {
    Dock dock({});
    EXPECT_EQ(dock.ChipTexts(), (QStringList{"全部", "热门", "最新", "男声", "女声"}));
    EXPECT_EQ(dock.view->RowCount(), 0);
    EXPECT_TRUE(dock.Chip("全部")->isChecked());
    EXPECT_EQ(dock.Chip("全部")->width(), 31);
}

TEST(SingerChipsTest, FirstTagsBecomeChipsOnceAndWrapAfterSix) {
    // Only a singer's first tag becomes a chip. "T" leads for A and B but appears once, "second"
    // and C's later "T" add nothing, and D and E have no tags. With the five fixed chips that
    // makes seven, the two voice chips staying at the end.
    Dock dock({{"1", "A", 1, {"T", "second"}},
               {"2", "B", 0, {"T"}},
               {"3", "C", 2, {"R&B", "T"}},
               {"4", "D", 2, {}},
               {"5", "E", 2, {}, false}});
    // Button text treats a single & as a shortcut mark, so "R&B" is stored as "R&&B" to show one
    // ampersand.
    EXPECT_EQ(dock.ChipTexts(), (QStringList{"全部", "热门", "最新", "T", "R&&B", "男声", "女声"}));
    EXPECT_EQ(dock.Chip("R&&B")->width(), 31);
    EXPECT_EQ(dock.Chip("全部")->width(), 31);
    EXPECT_EQ(dock.Chip("T")->width(), 21);

    // Each line of chips is its own parent widget, so distinct parents in order of appearance
    // stand for the lines. Seven chips split into 6 and 1.
    QList<QWidget*> lines;
    QMap<QWidget*, int> per_line;
    for (QAbstractButton* chip : dock.view->chip_group()->buttons()) {
        if (!lines.contains(chip->parentWidget())) {
            lines << chip->parentWidget();
        }
        ++per_line[chip->parentWidget()];
    }
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(per_line[lines[0]], 6);
    EXPECT_EQ(per_line[lines[1]], 1);
    // Id 6 is the seventh chip, the one that wraps.
    EXPECT_EQ(dock.view->chip_group()->button(6)->parentWidget(), lines[1]);
}

TEST(SingerChipsTest, ThreeCharacterTagIsFortyOnePixelsWide) {
    Dock dock({{"1", "A", 1, {"三个字"}}});
    ASSERT_NE(dock.Chip("三个字"), nullptr);
    EXPECT_EQ(dock.Chip("三个字")->width(), 41);
}

// Amy: female, New; Bob: male, Hot; cara: tagged 女声; Dan: no metadata; Eve: tagged 最新.
const QList<SingerSpec> kFilterCatalogue = {
    {"a", "Amy", 1, {"R&B", "抒情"}, true, {{"New"}}},
    {"b", "Bob", 0, {"摇滚"}, true, {{"Hot"}}},
    {"c", "cara", 2, {"女声", "R&B"}},
    {"d", "Dan", 2, {}, false},
    {"e", "Eve", 2, {"最新"}},
};

TEST(SingerFilterTest, ChipsAndSearchSelectTheRows) {
    struct Case {
        QString chip;
        QString search;
        QStringList visible;
    };
    // Dan has no metadata and passes each chip tried here, yet the search still applies to him. A
    // chip matches any tag, not just the first: cara is found under R&B by her second one. Chip
    // and search combine, so the last case starts from Amy, cara and Dan and loses Amy, whose name
    // has no lower-case "a".
    const QList<Case> cases = {
        {"全部", "", {"Amy", "Bob", "cara", "Dan", "Eve"}},
        {"女声", "", {"Amy", "cara", "Dan"}},
        {"男声", "", {"Bob", "Dan"}},
        {"最新", "", {"Amy", "Dan", "Eve"}},
        {"热门", "", {"Bob", "Dan"}},
        {"R&&B", "", {"Amy", "cara", "Dan"}},
        {"摇滚", "", {"Bob", "Dan"}},
        // Case-sensitive, names only.
        {"全部", "a", {"cara", "Dan"}},
        {"全部", "A", {"Amy"}},
        {"全部", "抒情", {}},
        {"女声", "a", {"cara", "Dan"}},
    };
    // One dock serves all cases, so each starts from the chip and search text of the case before,
    // and both have to be replaced for the result to be right.
    Dock dock(kFilterCatalogue);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.chip + " / " + c.search).toStdString());
        QAbstractButton* chip = dock.Chip(c.chip);
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton);
        dock.view->search_widget()->line_edit()->setText(c.search);
        // Several cases in a row click the chip that is already checked; it has to stay checked
        // rather than toggle off.
        EXPECT_TRUE(chip->isChecked());
        EXPECT_EQ(dock.VisibleNames(), c.visible);
        int checked = 0;
        for (QAbstractButton* b : dock.view->chip_group()->buttons()) {
            checked += b->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(checked, 1);
    }
    // The chip's label "R&&B" selects the category "R&B".
    QTest::mouseClick(dock.Chip("R&&B"), Qt::LeftButton);
    EXPECT_EQ(dock.view->current_chip(), QStringLiteral("R&B"));
}

TEST(SingerFilterTest, FavouritesSwitchShowsCollectedRowsOrTheEmptyLabel) {
    Dock dock(kFilterCatalogue);
    QLabel* empty = dock.view->empty_collection_label();
    EXPECT_FALSE(empty->isVisible());

    // Nothing is starred yet, so the switch hides all five rows and the label takes their place.
    dock.view->all_collected_box()->setChecked(true);
    EXPECT_EQ(dock.VisibleNames(), QStringList());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("暂未收藏任何歌手"));

    dock.view->all_collected_box()->setChecked(false);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(dock.VisibleNames().size(), 5);

    // Starring does not refilter; the next switch does. A chip no favourite matches: empty.
    dock.Row("Bob")->star_box()->setChecked(true);
    // Turning the switch on filters again, and this is when Bob's new star counts.
    dock.view->all_collected_box()->setChecked(true);
    EXPECT_EQ(dock.VisibleNames(), QStringList{"Bob"});
    EXPECT_FALSE(empty->isVisible());
    QTest::mouseClick(dock.Chip("女声"), Qt::LeftButton);
    // Bob is a favourite but does not match this chip, and a row has to pass both, so the label
    // appears although a favourite exists.
    EXPECT_EQ(dock.VisibleNames(), QStringList());
    EXPECT_TRUE(empty->isVisible());
}

TEST(SingerFavouritesTest, StarsKeepTheStoredListInStep) {
    Dock dock({{"a", "Amy", 1, {}}, {"b", "Bob", 0, {}}});
    // Reads the setting afresh on each call, so the checks see what was stored and not a copy held
    // by the view.
    auto stored = [] { return ModelProvider::GetInstance()->GetSettingStringList("singer", "singer_collect"); };
    QCheckBox* amy = dock.Row("Amy")->star_box();
    QCheckBox* bob = dock.Row("Bob")->star_box();

    QTest::mouseClick(amy, Qt::LeftButton);
    EXPECT_TRUE(dock.Row("Amy")->singer()->is_collected());
    EXPECT_EQ(stored(), QStringList{"a"});
    QTest::mouseClick(bob, Qt::LeftButton);
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));
    QTest::mouseClick(amy, Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList{"b"});
    QTest::mouseClick(amy, Qt::LeftButton);
    // Starring again appends at the end: Amy was first in the list and now follows Bob.
    EXPECT_EQ(stored(), (QStringList{"b", "a"}));

    // A repeated id loses one occurrence per un-starring.
    ModelProvider::GetInstance()->SetSetting("singer", "singer_collect", QStringList{"b", "b"});
    // Bob's box is still checked, so this click un-stars him and takes one "b" out of the two just
    // stored.
    QTest::mouseClick(bob, Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList{"b"});

    // An id outside the catalogue changes nothing.
    dock.view->presenter()->UpdateSingerCollect("zzz");
    EXPECT_EQ(stored(), QStringList{"b"});
}

TEST(SingerFavouritesTest, CollectedSingerStartsStarredWithoutWriting) {
    Dock dock({{"a", "Amy", 1, {}, true, {}, true}});
    // The last field of the spec marks Amy as collected. The stored list was left empty, so if
    // setting up the star went through the same path as a click, "a" would appear in it below.
    EXPECT_TRUE(dock.Row("Amy")->star_box()->isChecked());
    EXPECT_TRUE(ModelProvider::GetInstance()->GetSettingStringList("singer", "singer_collect").isEmpty());
}

// Two rows to audition in turn. The row pointers are initialised from the dock, so they have to be
// declared after it.
class SingerAuditionTest : public ::testing::Test {
protected:
    Dock dock{{{"a", "Amy", 1, {"x", "y"}}, {"b", "Bob", 0, {}}}};
    ItemSingerListWidget* amy = dock.Row("Amy");
    ItemSingerListWidget* bob = dock.Row("Bob");

    // A click only starts the card's timer. Stopping it and calling the dialog method directly
    // opens the card without waiting, and keeps the timer from firing a second time later.
    SingerIntroWidget* OpenCard(ItemSingerListWidget* row) {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, 32));
        row->card_timer()->stop();
        row->ShowSingerIntroDialog();
        return row->card();
    }
};

TEST_F(SingerAuditionTest, CheckingAnotherRowStopsTheFirstAndResetsItsCard) {
    SingerIntroWidget* card = OpenCard(amy);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    EXPECT_TRUE(card->is_playing());
    // A sample is started in two calls, the source first and then play.
    EXPECT_EQ(dock.player->calls, (QStringList{"source https://samples.test/a.mp3", "play"}));
    // The card's request plays without checking the box; the box then asks again.
    QTest::mouseClick(amy->audition_box(), Qt::LeftButton);
    EXPECT_TRUE(amy->audition_box()->isChecked());
    EXPECT_TRUE(card->is_playing());
    // Clearing the record leaves just the calls caused by the next action to compare.
    dock.player->calls.clear();

    QTest::mouseClick(bob->audition_box(), Qt::LeftButton);
    EXPECT_FALSE(amy->audition_box()->isChecked());
    EXPECT_TRUE(bob->audition_box()->isChecked());
    EXPECT_FALSE(card->is_playing());
    EXPECT_EQ(card->play_icon(), QStringLiteral(":/img/dialog/red_stop"));
    // The old sample is stopped before the new source is set. There is a single "stop", so
    // unchecking Amy's box and resetting her card does not stop the player a second time.
    EXPECT_EQ(dock.player->calls, (QStringList{"stop", "source https://samples.test/b.mp3", "play"}));
    EXPECT_EQ(dock.view->last_audition_row(), bob);

    dock.player->calls.clear();
    QTest::mouseClick(bob->audition_box(), Qt::LeftButton);
    EXPECT_EQ(dock.player->calls, QStringList{"stop"});
    // Unchecking by hand keeps the row as the last one auditioned, whereas the end of a sample
    // clears it.
    EXPECT_EQ(dock.view->last_audition_row(), bob);
    card->close();
}

TEST_F(SingerAuditionTest, EndOfSampleUnchecksTheBoxAndResetsTheCard) {
    SingerIntroWidget* card = OpenCard(bob);
    // Both the box and the card are set playing, so the end of the sample has two controls to
    // reset.
    QTest::mouseClick(bob->audition_box(), Qt::LeftButton);
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    ASSERT_TRUE(card->is_playing());
    dock.player->calls.clear();

    // Finish() plays the part of the media reaching its end, with no real audio involved.
    dock.player->Finish();
    EXPECT_FALSE(bob->audition_box()->isChecked());
    EXPECT_FALSE(card->is_playing());
    EXPECT_EQ(dock.view->last_audition_row(), nullptr);
    EXPECT_EQ(dock.player->calls.last(), QStringLiteral("stop"));

    // With no audition left, the end of media only stops the player.
    dock.player->calls.clear();
    dock.player->Finish();
    EXPECT_EQ(dock.player->calls, QStringList{"stop"});
    card->close();
}

TEST_F(SingerAuditionTest, ClosingAPlayingCardStopsTheAudition) {
    SingerIntroWidget* card = OpenCard(amy);
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    dock.player->calls.clear();
    card->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The row's card pointer reads null once the card is destroyed, so the row can open a new one.
    EXPECT_EQ(amy->card(), nullptr);
    EXPECT_EQ(dock.player->calls, QStringList{"stop"});
}

TEST(SingerRowTest, RowShowsNameTagsAndLicence) {
    struct Case {
        SingerSpec spec;
        QString tags;
        bool licence_image;
    };
    // Cid has a tag, but with the fifth field false it is not shown. The licence image appears for
    // the "Marovia" entry and not for "Other" or for a singer with neither.
    const QList<Case> cases = {
        {{"a", "Amy", 1, {"x", "y"}, true, {}, false, "Marovia", "free"}, "x | y", true},
        {{"b", "Bob", 0, {}, true, {}, false, "Other", ""}, "", false},
        {{"c", "Cid", 0, {"z"}, false}, "", false},
    };
    for (const Case& c : cases) {
        // Declared before the row, so the environment outlives it in each pass.
        SingerTestEnv env;
        ItemSingerListWidget row(testing::MakeSinger(c.spec), nullptr);
        row.InitItem();
        row.show();
        EXPECT_EQ(row.name_label()->text(), c.spec.name);
        EXPECT_EQ(row.styles_label()->text(), c.tags);
        EXPECT_EQ(row.license_image()->isVisible(), c.licence_image) << c.spec.name.toStdString();
        EXPECT_EQ(row.size(), QSize(228, 64));
        EXPECT_FALSE(row.avatar()->pixmap().isNull());
    }
}

TEST(SingerDockTest, AvatarSignalRefreshesOnlyThatRow) {
    Dock dock({{"a", "Amy", 1, {}}, {"b", "Bob", 0, {}}});
    ItemSingerListWidget* amy = dock.Row("Amy");
    // Both avatars are emptied first, so a picture afterwards can only come from the signal.
    amy->avatar()->setPixmap(QPixmap());
    dock.Row("Bob")->avatar()->setPixmap(QPixmap());
    emit SingerHandle::GetInstance()->SnPreparedSingerAvatarSuccess("a");
    EXPECT_FALSE(amy->avatar()->pixmap().isNull());
    EXPECT_TRUE(dock.Row("Bob")->avatar()->pixmap().isNull());
    // An id that matches no row has to leave the others as they were.
    emit SingerHandle::GetInstance()->SnPreparedSingerAvatarSuccess("nobody");
    EXPECT_TRUE(dock.Row("Bob")->avatar()->pixmap().isNull());
}

TEST(SingerDockTest, SearchKeystrokesFilterWithoutRebuildingRows) {
    Dock dock(kFilterCatalogue);
    QList<ItemSingerListWidget*> before;
    for (int i = 0; i < dock.view->RowCount(); ++i) {
        before << dock.view->RowAt(i);
    }
    QTest::keyClicks(dock.view->search_widget()->line_edit(), "a");
    EXPECT_EQ(dock.VisibleNames(), (QStringList{"cara", "Dan"}));
    // The field now holds "ar", which drops Dan; the backspace then has to bring him back, so
    // filtering works on the full list each time.
    QTest::keyClicks(dock.view->search_widget()->line_edit(), "r");
    EXPECT_EQ(dock.VisibleNames(), QStringList{"cara"});
    QTest::keyClick(dock.view->search_widget()->line_edit(), Qt::Key_Backspace);
    EXPECT_EQ(dock.VisibleNames(), (QStringList{"cara", "Dan"}));
    for (int i = 0; i < dock.view->RowCount(); ++i) {
        // Comparing pointers shows the same row widgets are still in place; equal names alone
        // would not rule out a rebuild.
        EXPECT_EQ(dock.view->RowAt(i), before[i]);
    }
}

}  // namespace
}  // namespace zerlin
