/*
 * Covers the pop-up menus that offer one choice from a list, their shared base classes and the
 * colour grid. The choice menus are built from a given text or number, or from a Work that
 * supplies the current value, and the tests read back which entries are checked. Picks are made by
 * triggering an entry and are observed through signal spies, so most menus are never opened. The
 * lifetime test is the exception: it opens and closes real pop-ups to see which ones delete
 * themselves.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "view/widget/custom_color_action_widget.h"
#include "view/widget/menu_common.h"
#include "view/widget/menu_set_adsorb.h"
#include "view/widget/menu_set_audio_fmt.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/menu_set_reverb.h"
#include "view/widget/menu_set_tone.h"
#include "view/widget/zl_menu.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

/// The texts of the checked entries.
QStringList Checked(const QMenu& menu) {
    // All checked entries are collected, not just the first, so a menu that checks two at once
    // fails the comparison.
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (action->isChecked()) {
            texts << action->text();
        }
    }
    return texts;
}

// Finds the first entry whose text matches exactly, or returns null. The callers trigger the
// result directly, so the text they pass must exist in the menu.
QAction* Entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

class ChoiceMenuTest : public ::testing::Test {
protected:
    // The work holds one 6/8 beat, one key and 32 cells, so an entry checked from the work can be
    // told from one checked from a given text.
    void SetUp() override {
        work = std::make_shared<Work>();
        work->AddBeat(0, 6, 8);
        work->AddTone(0, QStringLiteral("E♭大调"));
        work->set_piano_cells(32);
    }
    std::shared_ptr<Work> work;
};

TEST_F(ChoiceMenuTest, CurrentEntryComesFromTheTextOrTheWork) {
    // The menus are held by pointer because a QMenu can be neither copied nor moved.
    struct Case {
        const char* what;
        std::unique_ptr<QMenu> menu;
        QStringList checked;
    };
    // A beat outside the list, such as 2/4, checks the custom entry, while an empty text falls
    // back to the work. Formats match by case, so "wav" checks nothing, although an empty format
    // gives WAV. The reverb numbers 6 and -1 match no entry and leave all unchecked.
    Case cases[] = {
        {"beat 2/4", std::make_unique<MenuSetBeat>(nullptr, QStringLiteral("2/4"), work.get()), {QStringLiteral("自定义")}},
        {"beat from the work", std::make_unique<MenuSetBeat>(nullptr, QString(), work.get()), {QStringLiteral("6/8")}},
        {"beat 12/8", std::make_unique<MenuSetBeat>(nullptr, QStringLiteral("12/8"), work.get()), {QStringLiteral("12/8")}},
        {"key from the work", std::make_unique<MenuSetTone>(nullptr, QString(), work.get()), {QStringLiteral("E♭大调")}},
        {"key given", std::make_unique<MenuSetTone>(nullptr, QStringLiteral("-"), work.get()), {QStringLiteral("-")}},
        {"format empty", std::make_unique<MenuSetAudioFmt>(nullptr, QString()), {QStringLiteral("WAV")}},
        {"format lower case", std::make_unique<MenuSetAudioFmt>(nullptr, QStringLiteral("wav")), {}},
        {"reverb 2", std::make_unique<MenuSetReverb>(2, nullptr), {QStringLiteral("板式1")}},
        {"reverb 6", std::make_unique<MenuSetReverb>(6, nullptr), {}},
        {"reverb -1", std::make_unique<MenuSetReverb>(-1, nullptr), {}},
        {"snap from the work", std::make_unique<MenuSetAdsorb>(nullptr, work.get()), {QStringLiteral("1/32")}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Checked(*c.menu), c.checked) << c.what;
        // These menus are not closed here, so the attribute does not take effect and the
        // unique_ptr remains the one to delete them.
        EXPECT_TRUE(c.menu->testAttribute(Qt::WA_DeleteOnClose)) << c.what;
    }
    work->set_piano_cells(12);
    EXPECT_TRUE(Checked(MenuSetAdsorb(nullptr, work.get())).isEmpty()) << "no \"1/12\" entry";
    // With neither a text nor a beat in the work, the menu falls back to the custom entry.
    work->ClearBeats();
    EXPECT_EQ(Checked(MenuSetBeat(nullptr, QString(), work.get())), QStringList{QStringLiteral("自定义")});
}

TEST_F(ChoiceMenuTest, PicksAreAnnouncedWithTheEntry) {
    MenuSetBeat beat(nullptr, QString(), work.get());
    QSignalSpy picked(&beat, &MenuSetBeat::SelectBeat);
    QSignalSpy custom(&beat, &MenuSetBeat::StartCustom);
    Entry(beat, QStringLiteral("7/8"))->trigger();
    // The custom entry has its own signal. The spy on SelectBeat must therefore stay at one
    // emission after both triggers.
    Entry(beat, QStringLiteral("自定义"))->trigger();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().at(0).toString(), QStringLiteral("7/8"));
    EXPECT_EQ(custom.size(), 1);

    MenuSetReverb reverb(0, nullptr);
    QSignalSpy preset(&reverb, &MenuSetReverb::SelectReverbType);
    Entry(reverb, QStringLiteral("房间2"))->trigger();
    ASSERT_EQ(preset.size(), 1);
    // The signal carries the preset's number, the same kind of value that the constructor takes,
    // and not its text.
    EXPECT_EQ(preset.first().at(0).toInt(), 5);
}

TEST(MenuCommonTest, SetItemsReplacesTheEntriesAndChecksOnlyAValidIndex) {
    MenuCommon menu(60, nullptr);
    menu.SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1);
    EXPECT_EQ(Checked(menu), QStringList{QStringLiteral("b")});
    EXPECT_EQ(menu.minimumWidth(), 60);
    // The index 2 is one past the end of two entries, so nothing may be checked. The earlier check
    // on "b" must not carry over either.
    menu.SetItems({QStringLiteral("x"), QStringLiteral("y")}, 2);
    // Had the entries been appended, there would be five.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().first()->data().toString(), QStringLiteral("x"));
    EXPECT_TRUE(Checked(menu).isEmpty());
}

TEST(ZLMenuTest, LooksByNumberAndEveryOneOpeningMenuDeletesItself) {
    QWidget parent;
    // A number without a look of its own, here 7, gets the same style sheet as 0.
    EXPECT_EQ(ZLMenu(nullptr, 7).styleSheet(), ZLMenu(nullptr, 0).styleSheet());
    EXPECT_NE(ZLMenu(nullptr, 1).styleSheet(), ZLMenu(nullptr, 0).styleSheet());

    // A menu built with a parent for one opening must not pile up under that parent.
    QPointer<ZLMenu> once = new ZLMenu(&parent, 1);
    once->addAction(QStringLiteral("lane"));
    once->popup(QPoint(0, 0));
    // Makes sure that the menu really opened, since the deletion below is to come from closing it.
    ASSERT_EQ(QApplication::activePopupWidget(), once.data());
    once->close();
    // Deletion on close is deferred to the event loop, so the check is retried while events are
    // processed.
    QTRY_VERIFY(once.isNull());

    QPointer<ZLMenu> kept = new ZLMenu(&parent, 1, ZLMenu::Lifetime::kKept);
    kept->popup(QPoint(0, 0));
    kept->close();
    // Gives the event loop time to carry out a deferred deletion, if closing had asked for one.
    QTest::qWait(20);
    EXPECT_FALSE(kept.isNull()) << "a menu kept on a button lives with its parent";
}

TEST(CustomColorActionWidgetTest, TheColourSharedByBothSchemesIsCheckedInBoth) {
    auto checked_colours = [](const QString& current) {
        QMenu menu;
        auto* grid = new CustomColorActionWidget(current, &menu);
        // Counts over the whole grid. Each scheme has its own button group, and exclusivity holds
        // within a group, so a colour found in both can be checked twice.
        int checked = 0;
        for (QRadioButton* button : grid->findChildren<QRadioButton*>()) {
            checked += button->isChecked() ? 1 : 0;
        }
        return checked;
    };
    EXPECT_EQ(checked_colours(QStringLiteral("#FF4DD2")), 2);
    EXPECT_EQ(checked_colours(QStringLiteral("#CA7E35")), 1);
    EXPECT_EQ(checked_colours(QStringLiteral("#123456")), 0) << "a colour from \"更多颜色\"";

    QMenu menu;
    auto* grid = new CustomColorActionWidget(QString(), &menu);
    QSignalSpy changed(grid, &CustomColorActionWidget::changeColor);
    const QList<QButtonGroup*> groups = grid->findChildren<QButtonGroup*>();
    // Fatal on purpose, because the next line indexes the second group.
    ASSERT_EQ(groups.size(), 2);
    // Clicks the button with id 6 in the second group; the signal must carry that button's colour
    // as text.
    QTest::mouseClick(groups.at(1)->button(6), Qt::LeftButton);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toString(), QStringLiteral("#007DC0"));
}

}  // namespace
}  // namespace zerlin
