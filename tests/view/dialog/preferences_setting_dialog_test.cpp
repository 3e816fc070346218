/*
 * Checks the preferences dialog end to end: what it shows on opening, how it corrects typed
 * values, and what reaches the settings file, the open work and the audio engine. The first
 * fixture isolates the settings and hands the dialog callbacks into a fake engine, which answers
 * device queries and records switch requests. A test prepares settings and devices first, then
 * opens the dialog, drives its widgets by object name and reads the results back. The second
 * fixture runs on a scripted engine instead, to show the output switch really taking place. Shared
 * state lives in process-wide singletons, so both fixtures destroy the ones they use after each
 * test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/isolated_user.h"
#include "audio/audio_control.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/engine_fixture.h"
#include "center/app_config_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "util/singleton.h"
#include "view/dialog/preferences_setting_dialog.h"
#include "view/widget/menu_common.h"
#include "view/widget/menu_set_audio_fmt.h"
#include "view/widget/menu_set_beat.h"
#include "view/widget/zl_toast.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

/// What the dialog asked of the engine.
struct FakeEngine {
    // The current device is the second of the two, so a test can tell "shows the device in force"
    // from "shows the first name".
    std::vector<std::string> outputs{"Speakers", "Card B"};
    std::string current = "Card B";
    std::vector<std::string> midi_inputs;
    QStringList output_requests;
    QList<int> midi_requests;

    // The callbacks hold a pointer to this object, so it must outlive the dialog that uses them.
    // They read the fields when called, which lets a test change the device lists while the dialog
    // is open.
    AudioDeviceAccess Access() {
        AudioDeviceAccess access;
        access.output_device_names = [this] { return outputs; };
        access.current_output_device = [this] { return current; };
        access.midi_input_names = [this] { return midi_inputs; };
        access.set_midi_input = [this](int index) { midi_requests.append(index); };
        access.set_output_device = [this](const QString& name) { output_requests.append(name); };
        return access;
    }
};

// The preferences over an isolated settings file and an open work, with the engine faked.
class PreferencesTest : public ::testing::Test {
protected:
    // The isolated user comes first, so that the provider set up next works on the isolated
    // settings file. The toast is dropped so that no text from an earlier test can be read as this
    // test's result.
    void SetUp() override {
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
        work = std::make_shared<Work>();
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        Singleton<ZLToast>::DestroyInstance();
    }
    // The order matters. The dialog goes first, while the fake engine and the singletons behind it
    // still exist, and the isolated settings go last, after everything that could still write to
    // them.
    void TearDown() override {
        delete dialog.data();
        Singleton<ZLToast>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<AppConfigCenter>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        // The settings provider deletes itself once released.
        emit ModelProvider::GetInstance()->SnRelease();
        // No event loop is running here, so the posted deletion has to be delivered by hand before
        // the provider itself is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Singleton<ModelProvider>::DestroyInstance();
        user_.reset();
    }

    // Settings and fake devices have to be in place before this call, since the dialog fills its
    // fields from them on opening. The wait for an active window is needed because key and focus
    // checks depend on it.
    PreferencesSettingDialog* Open(bool device_tab = false) {
        dialog = new PreferencesSettingDialog(nullptr, device_tab, engine.Access());
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    template <typename T = QLabel>
    T* Find(const char* name) const {
        // A missing widget is reported by name and null is still returned, since the ASSERT macros
        // cannot be used in a function that returns a value.
        auto* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* Bpm() const { return Find<QLineEdit>("bpm_line_edit"); }
    QLineEdit* Beat() const { return Find<QLineEdit>("beat_line_edit"); }
    /// Presses the left button on a value box, which opens its menu; returns the newest menu.
    template <typename Menu>
    Menu* PressBox(const char* box) const {
        QTest::mousePress(Find<QWidget>(box), Qt::LeftButton);
        // Menus from earlier presses may still be children of the dialog, so the last one is taken
        // as the one just opened. Null means that no menu of this type was found, which is how a
        // test sees that a box opens none.
        const auto menus = dialog->findChildren<Menu*>();
        return menus.isEmpty() ? nullptr : menus.last();
    }
    // Finds the entry by its shown text; a text that is not listed triggers nothing. Triggering an
    // action from code does not dismiss the popup, so the menu is closed explicitly.
    static void Pick(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
            }
        }
        menu->close();
    }
    // Writes through the provider under the same group that Stored() reads: the key
    // "preferences_bpm" ends up in the file as "preferences/preferences_bpm".
    static void Set(const char* key, const QVariant& value) {
        ModelProvider::GetInstance()->SetSetting("preferences", key, value);
    }
    // Gives an invalid QVariant for a key that is not in the file, which the tests use to show
    // that nothing has been written yet.
    static QVariant Stored(const char* key) {
        // Read back from the file, as the next run would.
        const QSettings file(IsolatedUser::SettingsFile(), QSettings::IniFormat);
        return file.value(QStringLiteral("preferences/") + QLatin1String(key));
    }
    static void TypeAndEnter(QLineEdit* field, const QString& text) {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Selecting and deleting first makes the empty text a real case: typing nothing over a
        // selection would leave the old value in place.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The click runs the dialog's handler before it returns, so stored values and recorded
    // requests can be checked straight away.
    void Apply() { Find<QPushButton>("post_bt")->click(); }

    FakeEngine engine;
    std::shared_ptr<Work> work;
    // Turns null when the dialog deletes itself after Apply or cancel, so the delete in TearDown
    // is harmless then.
    QPointer<PreferencesSettingDialog> dialog;

private:
    std::unique_ptr<IsolatedUser> user_;
};

TEST_F(PreferencesTest, NothingStoredShowsTheDefaults) {
    Open();
    EXPECT_EQ(Bpm()->text(), QStringLiteral("120.0"));
    // Numerator and denominator have two places each, the first aligned right and the second left.
    // A single digit therefore leaves a blank on the outer side: " 4/4 ", "32/4 ", but "12/16"
    // fills the field.
    EXPECT_EQ(Beat()->displayText(), QStringLiteral(" 4/4 "));
    EXPECT_FALSE(Beat()->isEnabled());
    EXPECT_EQ(Find("tone_text_label")->text(), QStringLiteral("-"));
    EXPECT_EQ(Find("audio_fmt_label")->text(), QStringLiteral("WAV"));
    EXPECT_TRUE(Find<QCheckBox>("auto_breath_cb_")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("play_restore")->isChecked());
    EXPECT_EQ(Find<QTabWidget>("tab_widget")->currentIndex(), 0);
    EXPECT_EQ(Find("out_dev_text_label")->text(), QStringLiteral("Card B")) << "the open device when listed";
    EXPECT_EQ(Find("out_dev_text_label_2")->text(), QStringLiteral("没有MIDI设备"));
}

TEST_F(PreferencesTest, DeviceTabOpensFirstWhenAskedAndAnUnlistedDeviceGivesTheFirstName) {
    // This name is not among the fake's outputs, so the dialog has to fall back to the first one,
    // "Speakers".
    engine.current = "Gone";
    engine.midi_inputs = {"Keys", "Pads"};
    Open(true);
    EXPECT_EQ(Find<QTabWidget>("tab_widget")->currentIndex(), 1);
    EXPECT_EQ(Find("out_dev_text_label")->text(), QStringLiteral("Speakers"));
    EXPECT_EQ(Find("out_dev_text_label_2")->text(), QStringLiteral("Keys"));
}

TEST_F(PreferencesTest, TypedTempoIsHeldInRange) {
    Open();
    // The range is 30 to 400 with one decimal: 500 comes down to 400.0, while 20 and an empty
    // field go up to 30.0. 96.5 lies inside and stays as typed.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"500", "400.0"}, {"20", "30.0"}, {"", "30.0"}, {"96.5", "96.5"}};
    for (const auto& c : cases) {
        TypeAndEnter(Bpm(), QString::fromLatin1(c.typed));
        EXPECT_FALSE(Bpm()->hasFocus());
        EXPECT_EQ(Bpm()->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    EXPECT_TRUE(dialog->isVisible()) << "Enter only takes the focus";
}

TEST_F(PreferencesTest, CustomTimeSignatureIsCorrectedWithAToastForTheDenominatorOnly) {
    Open();
    // In "40/3" the numerator is cut to 32 and the denominator 3 becomes 4, and the changed
    // denominator brings up the toast. In "00/8" the numerator is raised to 1 without any message.
    // "12/16" is valid and is left alone.
    const struct {
        const char* typed;
        const char* shown;
        bool toast;
    } cases[] = {{"40/3", "32/4 ", true}, {"00/8", " 1/8 ", false}, {"12/16", "12/16", false}};
    for (const auto& c : cases) {
        // A fresh toast for each case keeps the message of the first one from showing up in the
        // two that expect no text.
        Singleton<ZLToast>::DestroyInstance();
        auto* menu = PressBox<MenuSetBeat>("beat_layout");
        ASSERT_NE(menu, nullptr);
        // The signal is emitted directly, so the test does not depend on how the menu arranges its
        // entries.
        emit menu->StartCustom();
        menu->close();
        ASSERT_TRUE(Beat()->isEnabled());
        ASSERT_TRUE(Beat()->hasFocus());
        // Moves the cursor to the first place, so the typed characters fill the numerator from its
        // first digit. Each case types two numerator digits for the same reason.
        QTest::keyClick(Beat(), Qt::Key_Home);
        QTest::keyClicks(Beat(), QString::fromLatin1(c.typed));
        QTest::keyClick(Beat(), Qt::Key_Return);
        EXPECT_EQ(Beat()->displayText(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_FALSE(Beat()->isEnabled()) << c.typed;
        EXPECT_EQ(ZLToast::GetInstance()->CurrentText(),
                  c.toast ? QStringLiteral("只支持1、2、4、8、16哦~") : QString())
            << c.typed;
    }
}

TEST_F(PreferencesTest, PresetTimeSignatureChangesOnlyTheField) {
    Open();
    auto* menu = PressBox<MenuSetBeat>("beat_layout");
    ASSERT_NE(menu, nullptr);
    emit menu->SelectBeat(QStringLiteral("6/8"));
    menu->close();
    EXPECT_EQ(Beat()->displayText(), QStringLiteral(" 6/8 "));
    EXPECT_FALSE(Stored("preferences_beat_y").isValid()) << "nothing is written before Apply";
}

TEST_F(PreferencesTest, ApplyRightAfterOpeningWritesTheStoredValuesBack) {
    // Each stored value differs from the default shown when nothing is stored (breath on, return
    // off, 120.0, 4/4, "-", WAV). Applying defaults instead of the loaded values would therefore
    // fail the checks below.
    Set("preferences_auto_breath", false);
    Set("preferences_last_play", true);
    Set("preferences_bpm", 96.5);
    Set("preferences_beat_x", 3);
    Set("preferences_beat_y", 8);
    Set("preferences_tone", QStringLiteral("C大调"));
    Set("preferences_export_audio_fmt", QStringLiteral("MP3"));
    engine.midi_inputs = {"Keys", "Pads"};
    Open();
    EXPECT_EQ(Beat()->displayText(), QStringLiteral(" 3/8 "));
    Apply();
    EXPECT_EQ(Stored("preferences_auto_breath").toBool(), false);
    EXPECT_EQ(Stored("preferences_last_play").toBool(), true);
    EXPECT_DOUBLE_EQ(Stored("preferences_bpm").toDouble(), 96.5);
    EXPECT_EQ(Stored("preferences_beat_x").toInt(), 3);
    EXPECT_EQ(Stored("preferences_beat_y").toInt(), 8);
    EXPECT_EQ(Stored("preferences_tone").toString(), QStringLiteral("C大调"));
    EXPECT_EQ(Stored("preferences_export_audio_fmt").toString(), QStringLiteral("MP3"));
    EXPECT_TRUE(work->is_last_play()) << "the return-to-start switch reaches the open work";
    EXPECT_EQ(engine.output_requests, QStringList{QStringLiteral("Card B")});
    EXPECT_EQ(engine.midi_requests, QList<int>{0}) << "none chosen: the first MIDI input";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "Apply closes and deletes the dialog";
}

TEST_F(PreferencesTest, OutOfRangeStoredValuesShowAsStoredAndAreWrittenCorrected) {
    // Both values lie above their limits, 400 for the tempo and 32 for the numerator. Loading does
    // not correct them; Apply does, before writing.
    Set("preferences_bpm", 450.0);
    Set("preferences_beat_x", 40);
    Set("preferences_last_play", true);
    Open();
    EXPECT_EQ(Bpm()->text(), QStringLiteral("450.0"));
    EXPECT_EQ(Beat()->displayText(), QStringLiteral("40/4 "));
    Find<QCheckBox>("play_restore")->setChecked(false);
    // Sets the flag against the unticked box, so a false value after Apply can only have come from
    // the dialog.
    work->set_is_last_play(true);
    Apply();
    EXPECT_DOUBLE_EQ(Stored("preferences_bpm").toDouble(), 400.0);
    EXPECT_EQ(Stored("preferences_beat_x").toInt(), 32);
    EXPECT_FALSE(work->is_last_play());
}

TEST_F(PreferencesTest, ChosenDevicesGoToTheEngineOnApplyOnly) {
    engine.midi_inputs = {"Keys", "Pads"};
    Open(true);
    auto* outputs = PressBox<MenuCommon>("out_dev_layout");
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->actions().size(), 2);
    EXPECT_TRUE(outputs->actions().at(1)->isChecked()) << "the device in force is ticked";
    Pick(outputs, QStringLiteral("Speakers"));
    EXPECT_EQ(Find("out_dev_text_label")->text(), QStringLiteral("Speakers"));
    auto* inputs = PressBox<MenuCommon>("out_dev_layout_2");
    ASSERT_NE(inputs, nullptr);
    Pick(inputs, QStringLiteral("Pads"));
    EXPECT_EQ(Find("out_dev_text_label_2")->text(), QStringLiteral("Pads"));
    EXPECT_TRUE(engine.output_requests.isEmpty());
    EXPECT_TRUE(engine.midi_requests.isEmpty());

    // The chosen input has moved in the engine's list by the time of Apply.
    engine.midi_inputs = {"Pads", "Keys"};
    Apply();
    EXPECT_EQ(engine.output_requests, QStringList{QStringLiteral("Speakers")});
    // "Pads" was at index 1 when it was picked and is at 0 now. A request for 0 shows that the
    // position is looked up by name at Apply, not remembered from the menu.
    EXPECT_EQ(engine.midi_requests, QList<int>{0});
}

// The engine's silent output used to read "Null output" here.
TEST_F(PreferencesTest, TheSilentOutputReadsInChineseAndIsStillTheDeviceChosen) {
    // The name is taken from the SDK, so the test follows the engine's own spelling instead of
    // repeating it.
    const QString silent = QString::fromStdString(audio::sdk::nullOutputDeviceName());
    engine.outputs = {"Speakers", silent.toStdString()};
    engine.current = silent.toStdString();
    Open(true);
    EXPECT_EQ(Find("out_dev_text_label")->text(), QStringLiteral("无声输出（没有声卡）"));
    auto* outputs = PressBox<MenuCommon>("out_dev_layout");
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->actions().at(1)->text(), QStringLiteral("无声输出（没有声卡）"));
    Pick(outputs, QStringLiteral("Speakers"));
    // Goes to the other device and back, so the silent output is chosen through its translated
    // menu entry and not just left as it was on opening.
    outputs = PressBox<MenuCommon>("out_dev_layout");
    Pick(outputs, QStringLiteral("无声输出（没有声卡）"));
    Apply();
    // The request must carry the engine's name for the device. The Chinese text is for display and
    // would not match an entry in the engine's list.
    EXPECT_EQ(engine.output_requests, QStringList{silent});
}

TEST_F(PreferencesTest, NoDevicesLeaveTheFieldsEmptyAndApplySendsNothing) {
    // The current name is cleared as well, so there is neither a device in force nor a first entry
    // to fall back to.
    engine.outputs.clear();
    engine.current.clear();
    Open(true);
    EXPECT_EQ(Find("out_dev_text_label")->text(), QString());
    EXPECT_EQ(PressBox<MenuCommon>("out_dev_layout_2"), nullptr) << "no MIDI input: no menu";
    auto* outputs = PressBox<MenuCommon>("out_dev_layout");
    ASSERT_NE(outputs, nullptr) << "the output menu opens even when empty";
    EXPECT_TRUE(outputs->actions().isEmpty());
    outputs->close();
    Apply();
    EXPECT_TRUE(engine.output_requests.isEmpty());
    EXPECT_TRUE(engine.midi_requests.isEmpty());
}

TEST_F(PreferencesTest, FormatTakesEffectAtOnceButIsStoredOnlyOnApply) {
    Open();
    auto* menu = PressBox<MenuSetAudioFmt>("audio_fmt_layout");
    ASSERT_NE(menu, nullptr);
    emit menu->SetAudioFmt(QStringLiteral("MP3"));
    menu->close();
    EXPECT_EQ(Find("audio_fmt_label")->text(), QStringLiteral("MP3"));
    // Cancel does not take the choice back: the config center still reports MP3 afterwards, while
    // the settings file has no entry for it.
    Find<QPushButton>("cancel_bt")->click();
    EXPECT_FALSE(Stored("preferences_export_audio_fmt").isValid());
    EXPECT_EQ(AppConfigCenter::GetInstance()->export_audio_format(), QStringLiteral("MP3"));
    EXPECT_TRUE(engine.output_requests.isEmpty()) << "cancel changes no device";
}

// The engine's own lists, from a scripted device type: the output switch reaches the engine
// after Apply, on the GUI thread's next turn.
class PreferencesOnEngineTest : public audio::test::ScriptedEngineTest {
protected:
    // The engine starts on the first device, "Card A", so choosing the second one is a visible
    // change.
    std::vector<audio::test::ScriptedDeviceInfo> Devices() override {
        return {{"Card A", 48000.0}, {"Card B", 48000.0}};
    }
    // The singletons go before the base class tears down, so the audio control does not outlive
    // the engine it worked with.
    void TearDown() override {
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        ScriptedEngineTest::TearDown();
    }
};

TEST_F(PreferencesOnEngineTest, ListsTheEngineDevicesAndSwitchesTheOutputOnApply) {
    // With no callbacks passed, the dialog reads its lists from the engine itself.
    auto* dialog = new PreferencesSettingDialog(nullptr, true);
    QPointer<PreferencesSettingDialog> alive(dialog);
    dialog->show();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("out_dev_text_label"))->text(), QStringLiteral("Card A"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("out_dev_text_label_2"))->text(),
              QStringLiteral("没有MIDI设备"));
    QTest::mousePress(dialog->findChild<QWidget*>(QStringLiteral("out_dev_layout")), Qt::LeftButton);
    auto* menu = dialog->findChild<MenuCommon*>();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions()) {
        names.append(action->text());
    }
    EXPECT_EQ(names, (QStringList{"Card A", "Card B"}));
    menu->actions().at(1)->trigger();
    menu->close();
    dialog->findChild<QPushButton*>(QStringLiteral("post_bt"))->click();
    EXPECT_EQ(audio::sdk::getCurrentOutputAudioDeviceName(), "Card A") << "the switch does not run inside Apply";
    // Runs the output switch that Apply left queued on this thread. Without this turn of the event
    // loop the engine would still report "Card A".
    QCoreApplication::processEvents();
    EXPECT_EQ(audio::sdk::getCurrentOutputAudioDeviceName(), "Card B");
    // The dialog's deletion is requested by event type, because processEvents() called outside an
    // event loop does not deliver deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace zerlin::test
