/*
 * Tests the dialogs for tempo, time signature, transposition and singing method, and the list of
 * shortcuts. The fixture isolates the settings, because the tempo and time-signature dialogs start
 * from stored preferences. Tests type with key events, and a field is corrected when it loses the
 * focus or when its value is read, so the window has to be active first. Menus are looked up as
 * children of the dialog that opened them, and answers are observed through signals. The shortcut
 * tests run without the fixture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/isolated_user.h"
#include "models/model_provider.h"
#include "util/singleton.h"
#include "view/dialog/bpm_setting_dialog.h"
#include "view/dialog/rising_falling_tone_dialog.h"
#include "view/dialog/shortcut_key_show_dialog.h"
#include "view/dialog/sing_method_dialog.h"
#include "view/dialog/time_signature_setting_dialog.h"
#include "view/widget/menu_common.h"

namespace zerlin::test {
namespace {

/// Song-setting dialogs over an isolated settings file, each shown in its own active window.
class SongSettingDialogsTest : public ::testing::Test {
protected:
    // The isolated user has to exist before the provider is initialised, so that the dialogs read
    // and write the isolated settings file.
    void SetUp() override {
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
    }
    void TearDown() override {
        // Deleting one window may take others with it.
        QList<QPointer<QWidget>> windows;
        // The windows are collected first and deleted in a second pass, so the deletions do not
        // disturb the listing. The guarded pointers turn null for a window that went together with
        // another.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            windows.append(window);
        }
        for (const QPointer<QWidget>& window : windows) {
            // The cast gives null both for a window that is already gone and for one that is not a
            // dialog, so one test skips the two cases.
            if (qobject_cast<QDialog*>(window.data()) != nullptr) {
                delete window.data();
            }
        }
        // The settings provider deletes itself once released.
        emit ModelProvider::GetInstance()->SnRelease();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Singleton<ModelProvider>::DestroyInstance();
        // Comes last, so the isolated settings stay in place until the dialogs and the provider
        // are gone.
        user_.reset();
    }

    // To be called before a dialog is built, since the dialogs take their starting values from the
    // provider.
    static void Set(const char* key, const QVariant& value) {
        ModelProvider::GetInstance()->SetSetting("preferences", key, value);
    }
    template <typename Dialog>
    static Dialog* Shown(Dialog* dialog) {
        // Focus is given to widgets of the active window, so a test that types or checks the focus
        // has to get its dialog through here. The dialog is returned to allow building and showing
        // it in one expression; TearDown deletes it if it is still open.
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    /// Replaces the field's text by typing, then presses Enter (which only takes the focus).
    static void TypeAndEnter(QLineEdit* field, const QString& text) {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Deleting the selection explicitly lets an empty text stand for a cleared field, where
        // typing nothing would keep the old value.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // Losing the focus is what triggers the correction, so the text checks that follow a call
        // rely on this.
        EXPECT_FALSE(field->hasFocus()) << text.toStdString();
    }
    template <typename Menu = MenuCommon>
    static Menu* OpenMenu(QObject* owner) {
        // Does not open anything: the caller has done that already. The last match is taken
        // because earlier menus may still be children of the owner, and null means that there is
        // none.
        const auto menus = owner->findChildren<Menu*>();
        return menus.isEmpty() ? nullptr : menus.last();
    }
    // Compares the shown text exactly and returns null when no entry has it.
    static QAction* Entry(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
    // Returns the text of the first ticked entry, or an empty string when none is ticked.
    static QString Checked(QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isChecked()) {
                return action->text();
            }
        }
        return {};
    }

private:
    std::unique_ptr<IsolatedUser> user_;
};

TEST_F(SongSettingDialogsTest, TempoFieldIsHeldInRangeWithOneDecimal) {
    auto* dialog = Shown(new BPMSettingDialog(nullptr));
    EXPECT_EQ(dialog->bpm_field()->text(), QStringLiteral("120.0")) << "the preferred tempo, by default 120";
    // The limits are 30.0 and 400.0, and both an empty field and 20 go to the lower one. A whole
    // number gains its decimal, 96 giving 96.0. A second decimal is dropped and not rounded up:
    // 96.55 ends as 96.5.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"500", "400.0"}, {"20", "30.0"}, {"", "30.0"},      {"96.5", "96.5"},
                 {"96", "96.0"},   {"96.55", "96.5"}, {"400.0", "400.0"}};
    for (const auto& c : cases) {
        TypeAndEnter(dialog->bpm_field(), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->bpm_field()->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_TRUE(dialog->isVisible()) << "Enter neither accepts nor rejects";
    }

    // Read while the field still has the focus: the read corrects first.
    dialog->bpm_field()->setFocus();
    dialog->bpm_field()->selectAll();
    QTest::keyClicks(dialog->bpm_field(), QStringLiteral("450"));
    EXPECT_FLOAT_EQ(dialog->GetBpm(), 400.0f);
}

TEST_F(SongSettingDialogsTest, TempoDialogStartsFromTheStoredPreferenceAsStored) {
    // Lies above the limit of 400 on purpose: the field shows it uncorrected, and the correction
    // appears in GetBpm().
    Set("preferences_bpm", 450.0);
    auto* dialog = Shown(new BPMSettingDialog(nullptr));
    EXPECT_EQ(dialog->bpm_field()->text(), QStringLiteral("450.0"));
    EXPECT_FLOAT_EQ(dialog->GetBpm(), 400.0f);
}

TEST_F(SongSettingDialogsTest, TimeSignatureFieldsAreCorrectedWhenTheyLoseTheFocus) {
    auto* dialog = Shown(new TimeSignatureSettingDialog(nullptr));
    EXPECT_EQ(dialog->numerator_field()->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->denominator_field()->text(), QStringLiteral("4"));
    // Denominators are 1, 2, 4, 8 and 16, and a value in between goes down to the next lower one:
    // 3 gives 2, 6 gives 4, 12 gives 8. Numerators are held between 1 and 16. Zero and empty give
    // 1 in both fields. The preferences dialog follows another rule, where 40/3 becomes 32/4, so
    // the two cannot share one table.
    const struct {
        bool numerator;
        const char* typed;
        const char* shown;
    } cases[] = {
        {false, "3", "2"},  {false, "6", "4"},  {false, "12", "8"}, {false, "0", "1"},  {false, "", "1"},
        {false, "16", "16"}, {false, "5", "4"}, {true, "17", "16"}, {true, "99", "16"}, {true, "0", "1"},
        {true, "", "1"},     {true, "3", "3"},  {true, "7", "7"},   {true, "12", "12"},
    };
    for (const auto& c : cases) {
        // Each case works on one field and leaves the other as the case before it left it.
        QLineEdit* field = c.numerator ? dialog->numerator_field() : dialog->denominator_field();
        TypeAndEnter(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << (c.numerator ? "numerator " : "denominator ") << c.typed;
    }

    // Moving the focus to the other field corrects the one left.
    dialog->numerator_field()->setFocus();
    dialog->numerator_field()->selectAll();
    QTest::keyClicks(dialog->numerator_field(), QStringLiteral("20"));
    dialog->denominator_field()->setFocus();
    EXPECT_EQ(dialog->numerator_field()->text(), QStringLiteral("16"));
}

TEST_F(SongSettingDialogsTest, TimeSignatureReadsCorrectStoredDefaultsAndTheMenuSetsTheDenominator) {
    // Neither value is allowed here: 20 is above the numerator's 16, and 12 goes down to 8. The
    // field still shows 20, so the getters must do the correcting.
    Set("preferences_beat_x", 20);
    Set("preferences_beat_y", 12);
    auto* dialog = Shown(new TimeSignatureSettingDialog(nullptr));
    EXPECT_EQ(dialog->numerator_field()->text(), QStringLiteral("20")) << "shown as stored";
    EXPECT_EQ(dialog->GetBeatX(), 16);
    EXPECT_EQ(dialog->GetBeatY(), 8);

    dialog->findChild<QPushButton*>(QStringLiteral("sel_bt_"))->click();
    MenuCommon* menu = OpenMenu(dialog);
    ASSERT_NE(menu, nullptr);
    // The menu ticks 8 and not the stored 12, so the mark follows the corrected denominator.
    EXPECT_EQ(Checked(menu), QStringLiteral("8")) << "the denominator in force is marked";
    QStringList items;
    for (QAction* action : menu->actions()) {
        items.append(action->text());
    }
    EXPECT_EQ(items, (QStringList{"1", "2", "4", "8", "16"}));
    Entry(menu, QStringLiteral("2"))->trigger();
    menu->close();
    // The choice from the menu replaces the stored value without any typing or loss of focus.
    EXPECT_EQ(dialog->GetBeatY(), 2);
}

TEST_F(SongSettingDialogsTest, TransposeFieldFixesUnfinishedEntriesToTheTop) {
    auto* dialog = Shown(new RisingFallingToneDialog(-2, nullptr));
    QSignalSpy changed(dialog, &RisingFallingToneDialog::notifyToneChange);
    EXPECT_EQ(dialog->tone_field()->text(), QStringLiteral("-2"));
    // The range is -6 to 6. An entry that is empty, unfinished or outside it is replaced by the
    // top value, even on the negative side: "-9" gives 6, not -6. "-6" and "0" are valid and stay.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"", "6"}, {"9", "6"}, {"-", "6"}, {"-6", "-6"}, {"0", "0"}, {"-9", "6"}};
    for (const auto& c : cases) {
        TypeAndEnter(dialog->tone_field(), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->tone_field()->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    EXPECT_EQ(changed.count(), 0) << "only confirming emits";
}

TEST_F(SongSettingDialogsTest, TransposeConfirmEmitsOnlyAChangedShift) {
    {
        auto* dialog = Shown(new RisingFallingToneDialog(2, nullptr));
        QPointer<QDialog> alive(dialog);
        QSignalSpy changed(dialog, &RisingFallingToneDialog::notifyToneChange);
        QSignalSpy finished(dialog, &QDialog::finished);
        // The field still holds the 2 the dialog was given, so confirming closes with an accepted
        // result but has no change to report.
        dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
        EXPECT_EQ(changed.count(), 0) << "the unchanged value emits nothing";
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
    {
        // Emptied and confirmed: leaving the field for the button fixes it up to 6 first.
        auto* dialog = Shown(new RisingFallingToneDialog(2, nullptr));
        QSignalSpy changed(dialog, &RisingFallingToneDialog::notifyToneChange);
        dialog->tone_field()->setFocus();
        dialog->tone_field()->selectAll();
        QTest::keyClick(dialog->tone_field(), Qt::Key_Delete);
        auto* post = dialog->findChild<QPushButton*>(QStringLiteral("post_bt"));
        // click() does not move the focus, so it is moved by hand; otherwise the emptied field
        // would not have been left before the button acts.
        post->setFocus();
        post->click();
        ASSERT_EQ(changed.count(), 1);
        // The corrected 6 differs from the initial 2, so this time confirming reports a change.
        EXPECT_EQ(changed.at(0).at(0).toInt(), 6);
    }
    {
        auto* dialog = Shown(new RisingFallingToneDialog(2, nullptr));
        QSignalSpy changed(dialog, &RisingFallingToneDialog::notifyToneChange);
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(SongSettingDialogsTest, TransposeMenuListsSixDownToMinusSixAndMarksTheField) {
    auto* dialog = Shown(new RisingFallingToneDialog(0, nullptr));
    QSignalSpy changed(dialog, &RisingFallingToneDialog::notifyToneChange);
    dialog->toneSelClick();
    MenuCommon* menu = OpenMenu(dialog);
    ASSERT_NE(menu, nullptr);
    // From 6 down to -6, both included and with 0 between them, makes 6 + 1 + 6 = 13 entries.
    ASSERT_EQ(menu->actions().size(), 13);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("6"));
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("-6"));
    EXPECT_EQ(Checked(menu), QStringLiteral("0"));
    Entry(menu, QStringLiteral("-3"))->trigger();
    menu->close();
    EXPECT_EQ(dialog->tone_field()->text(), QStringLiteral("-3"));
    // Picking an entry fills the field; the signal comes with the confirmation, and -3 differs
    // from the initial 0.
    dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), -3);
}

// Tests the validator without a field. The result does not depend on the text handed in, which
// explains why "-9" turns into 6 in the transpose dialog.
TEST_F(SongSettingDialogsTest, FixUpPutsTheTopInPlaceOfAnyText) {
    FixUpIntValidator validator(-6, 6);
    // The loop variable is a copy, because fixup() changes its argument in place and list elements
    // are constant.
    for (QString text : {QString(), QStringLiteral("-"), QStringLiteral("9")}) {
        validator.fixup(text);
        EXPECT_EQ(text, QStringLiteral("6"));
    }
}

// One way of answering and what it should report. The signals are listed as values, so their
// number and order are checked too, and an empty list means that the signal must not come.
struct SingMethodAnswer {
    const char* name;
    bool tick_option;
    int key_or_button;  // 0 post_bt, 1 cancel_bt, 2 Escape
    QList<bool> save_info;
    QList<bool> keep_copy;
    int result;
};

class SingMethodAnswerTest : public SongSettingDialogsTest,
                             public ::testing::WithParamInterface<SingMethodAnswer> {};

TEST_P(SingMethodAnswerTest, ReportsTheAnswerBeforeClosing) {
    const SingMethodAnswer& c = GetParam();
    auto* dialog = Shown(new SingMethodDialog(nullptr));
    QList<bool> save_info;
    QList<bool> keep_copy;
    bool open_at_answer = false;
    // A lambda is used in place of a spy because the visibility has to be sampled at the moment of
    // the signal; after the click the dialog is already closed.
    QObject::connect(dialog, &SingMethodDialog::SaveInfo, [&](bool ok) {
        save_info.append(ok);
        open_at_answer = dialog->isVisible();
    });
    QObject::connect(dialog, &SingMethodDialog::CreatePatternToSaveInfo, [&](bool on) { keep_copy.append(on); });
    QSignalSpy finished(dialog, &QDialog::finished);
    EXPECT_FALSE(dialog->keep_copy_button()->isChecked());
    // Ticking the option is reported at once, ahead of the answer. Cancelling afterwards does not
    // withdraw it, so "KeepThenCancel" still expects one true.
    if (c.tick_option) {
        dialog->keep_copy_button()->click();
    }
    switch (c.key_or_button) {
        case 0:
            dialog->confirm_button()->click();
            break;
        case 1:
            dialog->cancel_button()->click();
            break;
        default:
            QTest::keyClick(dialog, Qt::Key_Escape);
    }
    EXPECT_EQ(save_info, c.save_info);
    EXPECT_EQ(keep_copy, c.keep_copy);
    // Escape sends no SaveInfo, so in that case the flag was not set and says nothing.
    if (!save_info.isEmpty()) {
        EXPECT_TRUE(open_at_answer);
    }
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
}

// Cancel and Escape both reject, but they differ in what they report: cancel sends SaveInfo with
// false, while Escape sends no signal at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, SingMethodAnswerTest,
    ::testing::Values(SingMethodAnswer{"ConfirmUntouched", false, 0, {true}, {}, QDialog::Accepted},
                      SingMethodAnswer{"KeepThenCancel", true, 1, {false}, {true}, QDialog::Rejected},
                      SingMethodAnswer{"KeepThenConfirm", true, 0, {true}, {true}, QDialog::Accepted},
                      SingMethodAnswer{"Escape", false, 2, {}, {}, QDialog::Rejected}),
    [](const ::testing::TestParamInfo<SingMethodAnswer>& info) { return std::string(info.param.name); });

TEST(ShortcutRowTest, KeyTextIsLaidOutByItsLength) {
    // The layout depends on the length. Nothing gives the "暂无" text, two or three characters go
    // one below the other, and five put the first three on their own lines and keep the last two
    // together: "a", "b", "c", "de". Texts of one, four and six characters stay as they are.
    const struct {
        const char* key;
        const char* shown;
    } cases[] = {{"", "暂无"},         {"a", "a"},          {"ab", "a\rb"}, {"abc", "a\rb\rc"},
                 {"abcd", "abcd"},    {"abcde", "a\rb\rc\rde"}, {"Ctrl+K", "Ctrl+K"}};
    for (const auto& c : cases) {
        const auto row = ShortcutKeyShowDialog::MakeShortcutRow(QStringLiteral("n"), QString::fromUtf8(c.key));
        EXPECT_EQ(row.first, QStringLiteral("n"));
        EXPECT_EQ(row.second, QString::fromUtf8(c.shown)) << c.key;
    }
}

TEST(ShortcutListTest, ThirtyTwoRowsInSevenGroupsNoneSelectable) {
    auto* dialog = new ShortcutKeyShowDialog(nullptr);
    QPointer<QDialog> alive(dialog);
    QListWidget* list = dialog->list();
    // 32 rows plus the 6 separators between seven groups make 38 items.
    ASSERT_EQ(list->count(), 38);
    QList<int> separators;
    QHash<QString, QString> keys;
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // An item that is not enabled cannot be selected, which the click at the end of the test
        // confirms.
        EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled) << i;
        auto* row = qobject_cast<ItemShortCutKeyShow*>(list->itemWidget(item));
        // A separator carries no row widget, so the failed cast is what tells it from a shortcut.
        if (row == nullptr) {
            separators.append(i);
            EXPECT_EQ(item->sizeHint(), QSize(240, 1));
            continue;
        }
        EXPECT_EQ(item->sizeHint(), QSize(240, 22));
        // The names keep order and number, while the hash looks up a key text by its label and
        // would merge two rows with the same label.
        names.append(row->row().first);
        keys.insert(row->row().first, row->row().second);
    }
    // Each index is one past the end of a group, which gives group sizes of 2, 8, 5, 4, 4, 6 and
    // 3, together the 32 rows.
    EXPECT_EQ(separators, (QList<int>{2, 11, 17, 22, 27, 34}));
    ASSERT_EQ(names.size(), 32);
    EXPECT_EQ(names.first(), QStringLiteral("虚拟键盘"));
    EXPECT_EQ(names.last(), QStringLiteral("参数调节"));
    EXPECT_EQ(keys.value(QStringLiteral("选中")), QStringLiteral("F\r1"));
    EXPECT_EQ(keys.value(QStringLiteral("删除")), QStringLiteral("back\r/\rdel"));
    for (const char* single : {"MIDI录制", "添加换气", "吸附", "1/4 音符", "音高调节"}) {
        EXPECT_EQ(keys.value(QString::fromUtf8(single)).size(), 1) << single;
    }
    // The modifier is written in the platform's own form, so the expected text follows the system.
    // "Ctrl+K", for instance, has six characters and is not split.
    EXPECT_EQ(keys.value(QStringLiteral("虚拟键盘")), QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText) + "K");
    // Standard keys show the platform's binding, or "暂无" where it has none (SaveAs and Quit
    // are bound under a desktop session but not on the offscreen platform).
    for (const auto& [name, key] : {std::pair{"另存为", QKeySequence::SaveAs}, std::pair{"退出工程/软件", QKeySequence::Quit},
                                    std::pair{"撤销", QKeySequence::Undo}}) {
        // The expected text passes through the same row layout as the dialog's own, because a
        // short binding could otherwise differ by its line breaks.
        const QString binding = QKeySequence(key).toString(QKeySequence::NativeText);
        EXPECT_EQ(keys.value(QString::fromUtf8(name)),
                  binding.isEmpty() ? QStringLiteral("暂无") : ShortcutKeyShowDialog::MakeShortcutRow({}, binding).second)
            << name;
    }

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Clicks the centre of the first row through the viewport, which is what receives a list's
    // mouse events. The window must be exposed by then, so that the rows have their positions.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // Closing posts the dialog's own deletion, and the next line delivers it.
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace zerlin::test
