/*
 * Opens the MIDI export and import dialogs, the accompaniment notice and the import-target choice
 * over isolated settings, then works them with simulated clicks and keys. Results are read from
 * the signals, the finished code and the stored preferences, which also show when a dialog must
 * write nothing. The fixture sets up the settings and removes leftover windows; helper functions
 * find widgets by object name and fail the test when one is missing. Questions that would block,
 * such as the folder chooser, are replaced through static hooks that teardown resets. Two
 * parameterised suites cover the import kinds and the notice's answers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/isolated_user.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "util/singleton.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/export_midi_dialog.h"
#include "view/dialog/import_bgm_dialog.h"
#include "view/dialog/import_midi_dialog.h"
#include "view/dialog/import_pre_dialog.h"
#include "view/widget/menu_common.h"
#include "view/widget/zl_toast.h"
#include "view/widget/zl_tool_tip.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

constexpr char kPreferences[] = "preferences";
constexpr char kMidiFolderKey[] = "preferences_export_midi_path";
// Holds whether to ask again, the reverse of the box's wording: confirming with the box ticked
// stores false, unticked stores true.
constexpr char kNoticeKey[] = "preferences_material_set_bpm_1";

// A miss is recorded as a failure under the child's name and null is returned. ASSERT cannot be
// used here because it needs a function returning void.
template <typename T>
T* Child(QWidget* parent, const char* name) {
    auto* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

/// Clicks the box's indicator: a box with a text is laid out wider than the part that answers clicks.
void Tick(QCheckBox* box) {
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
}

// ASSERT leaves only this helper, so after a missing button the calling test still runs on with
// the failure recorded.
void Click(QWidget* parent, const char* name) {
    auto* button = Child<QAbstractButton>(parent, name);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

/// The dialogs over an isolated settings file; every dialog left open is deleted afterwards.
class MidiDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the provider is initialised, so that the settings it opens are the isolated
        // ones.
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
    }
    void TearDown() override {
        // The hooks are static and hold lambdas that capture a test's locals by reference; left in
        // place they would outlive those locals and reach the next test.
        ExportMidiDialog::SetModalSeamsForTest({});
        // Deleting one window can take others with it, such as a menu owned by a dialog. The
        // QPointers turn null in that case, and the cast below then skips them.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            windows.append(window);
        }
        for (const QPointer<QWidget>& window : windows) {
            if (qobject_cast<QDialog*>(window.data()) != nullptr || qobject_cast<QMenu*>(window.data()) != nullptr) {
                delete window.data();
            }
        }
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        Singleton<ZLToast>::DestroyInstance();
        emit ModelProvider::GetInstance()->SnRelease();
        // Pending deletions run while the provider still exists, since the objects being destroyed
        // may use it; the isolated user goes last, the reverse of SetUp.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Singleton<ModelProvider>::DestroyInstance();
        user_.reset();
    }

    static QString Stored(const char* key) {
        return ModelProvider::GetInstance()->GetSettingString(kPreferences, key, QStringLiteral("<none>"));
    }
    /// Whether the bool `key` was written at all: an unwritten key answers each default.
    static bool BoolStored(const char* key) {
        auto* settings = ModelProvider::GetInstance();
        // An unwritten key gives true and false, which differ; a key stored as false gives false
        // both times, so the two reads agree.
        return settings->GetSettingBool(kPreferences, key, true) == settings->GetSettingBool(kPreferences, key, false);
    }
    // An empty path stands for a work that was never saved.
    static void UseWorkFile(const QString& path) {
        auto work = std::make_shared<Work>();
        work->set_project_file_path(path);
        UserWorkCenter::GetInstance()->SetCurrentWork(7, work);
    }
    // Waits until the window is active, because key input and the Return shortcut depend on focus
    // in an active window. Returns its argument so that it can wrap the construction.
    template <typename Dialog>
    static Dialog* Shown(Dialog* dialog) {
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    // Replaces the text through key events, as a user would, so the proposed name is removed first
    // and the field's own input limits apply.
    static void Retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<IsolatedUser> user_;
    QTemporaryDir folder_;
};

// ==== MIDI export dialog

TEST_F(MidiDialogsTest, ExportOpensWithTheStoredFolderOrTheDesktopAndTheWorkFilesName) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    struct Case {
        QString stored;  // empty: never stored
        QString work_path;
        QString folder;
        QString name;
    };
    // This path is only named, not created, so a stored folder that no longer exists is covered.
    const QString gone = folder_.filePath(QStringLiteral("gone"));
    // The second path has a dot in its directory, which must not be mistaken for the suffix: the
    // name is still "demo". The third has 26 letters and is cut to the first 20, ending at t,
    // which matches the field's maximum length.
    const Case cases[] = {
        {folder_.path(), QStringLiteral("/home/u/songs/demo.zlp"), folder_.path(), QStringLiteral("demo")},
        {gone, QStringLiteral("/home/u/songs/a.b/demo"), desktop, QStringLiteral("demo")},
        {QString(), QStringLiteral("/home/u/abcdefghijklmnopqrstuvwxyz.zlp"), desktop,
         QStringLiteral("abcdefghijklmnopqrst")},
        // Never saved: the name the audio export offers too (it used to be empty).
        {QString(), QString(), desktop, QStringLiteral("未命名工程")},
    };
    // Settings carry over from case to case, so this follows the last value written. The cases
    // with an empty folder therefore run with the missing folder still stored, and fall back to
    // the desktop as well.
    QString stored = QStringLiteral("<none>");
    for (const Case& c : cases) {
        if (!c.stored.isEmpty()) {
            ModelProvider::GetInstance()->SetSetting(kPreferences, kMidiFolderKey, c.stored);
            stored = c.stored;
        }
        UseWorkFile(c.work_path);
        auto* dialog = new ExportMidiDialog(nullptr);
        EXPECT_EQ(Child<QLabel>(dialog, "file_path_label")->text(), c.folder) << c.work_path.toStdString();
        EXPECT_EQ(Child<QLineEdit>(dialog, "file_name_edit")->text(), c.name);
        // Holds even when the desktop is shown in place of the stored folder: the fallback is for
        // display and does not replace the setting.
        EXPECT_EQ(Stored(kMidiFolderKey), stored) << "opening writes nothing";
        delete dialog;
    }
}

TEST_F(MidiDialogsTest, ExportFormHasItsSizeTextsAndFlags) {
    auto* dialog = new ExportMidiDialog(nullptr);
    EXPECT_EQ(dialog->size(), QSize(360, 191));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(Child<QLabel>(dialog, "label")->text(), QStringLiteral("MIDI 导出设置"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "file_name_edit")->maxLength(), 20);
    EXPECT_EQ(Child<QPushButton>(dialog, "post_bt")->text(), QStringLiteral("确认"));
    EXPECT_EQ(Child<QPushButton>(dialog, "cancel_bt")->text(), QStringLiteral("取消"));
    EXPECT_EQ(Child<QPushButton>(dialog, "file_save_bt")->size(), QSize(14, 14));
    EXPECT_FALSE(Child<QPushButton>(dialog, "file_save_bt")->icon().isNull()) << "the folder picture is built in";
    // WA_DeleteOnClose has no effect here because the dialog is neither shown nor closed, so the
    // test deletes it.
    delete dialog;
}

// The setting is written before the signal, so the export that runs in the slot (and may fail)
// finds the folder already remembered; a typed ".mid" is not taken for the suffix.
TEST_F(MidiDialogsTest, ExportConfirmStoresTheFolderThenHandsNameAndFolderOver) {
    ModelProvider::GetInstance()->SetSetting(kPreferences, kMidiFolderKey, folder_.path());
    auto* dialog = Shown(new ExportMidiDialog(nullptr));
    QPointer<ExportMidiDialog> alive(dialog);
    // Both the spy and the slot below are connected before the key press, since confirming emits
    // the result and finishes the dialog.
    QSignalSpy finished(dialog, &QDialog::finished);
    QStringList at_signal;
    QObject::connect(dialog, &ExportMidiDialog::postSettingResult, [&](const QString& name, const QString& folder) {
        at_signal << name << folder << Stored(kMidiFolderKey);
    });
    Retype(Child<QLineEdit>(dialog, "file_name_edit"), QStringLiteral("a.mid"));
    // Return is the confirm button's shortcut, which clicks it a moment later.
    QTest::keyClick(Child<QLineEdit>(dialog, "file_name_edit"), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }));

    EXPECT_EQ(at_signal, (QStringList{QStringLiteral("a.mid"), folder_.path(), folder_.path()}));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    // Delivers the deletion that closing requested, in case the wait ended before it ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(MidiDialogsTest, ExportWithAnEmptyNameShowsTheToastAndStaysOpen) {
    UseWorkFile(QString());
    auto* dialog = Shown(new ExportMidiDialog(nullptr));
    QSignalSpy result(dialog, &ExportMidiDialog::postSettingResult);
    Child<QLineEdit>(dialog, "file_name_edit")->clear();  // it opens on 未命名工程
    Click(dialog, "post_bt");
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("路径或文件名不能为空哦"));
    EXPECT_EQ(result.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    // The key is still unwritten, so the check for an empty name comes before the folder is
    // stored.
    EXPECT_EQ(Stored(kMidiFolderKey), QStringLiteral("<none>"));
}

// Only "<folder>/<name>.mid" counts: with "a.mid" typed the file in question is "a.mid.mid".
TEST_F(MidiDialogsTest, ExportAsksBeforeReplacingAndADeclineKeepsTheDialogAsItWas) {
    ModelProvider::GetInstance()->SetSetting(kPreferences, kMidiFolderKey, folder_.path());
    QFile(folder_.filePath(QStringLiteral("a.mid"))).open(QIODevice::WriteOnly);
    QStringList asked;
    // The hook reads this by reference, so the test can decline with 0 first and accept with 1
    // later without installing new hooks.
    int answer = 0;
    ExportMidiDialog::ModalSeams seams;
    // Stands in for running the question modally: it notes the class of the dialog it is given and
    // returns at once, so nothing waits for a user.
    seams.run = [&](QDialog* question) {
        asked << QString::fromLatin1(question->metaObject()->className());
        return answer;
    };
    seams.choose_folder = [this](const QString&) { return folder_.path(); };
    ExportMidiDialog::SetModalSeamsForTest(seams);

    auto* dialog = Shown(new ExportMidiDialog(nullptr));
    QSignalSpy result(dialog, &ExportMidiDialog::postSettingResult);
    auto* name = Child<QLineEdit>(dialog, "file_name_edit");
    Retype(name, QStringLiteral("a.mid"));
    Click(dialog, "post_bt");
    EXPECT_TRUE(asked.isEmpty()) << "a.mid.mid does not exist";
    EXPECT_EQ(result.count(), 1);

    // The stored folder is made to differ from the one picked next; otherwise a decline that wrote
    // the setting would go unnoticed.
    ModelProvider::GetInstance()->SetSetting(kPreferences, kMidiFolderKey, QStringLiteral("/elsewhere"));
    dialog = Shown(new ExportMidiDialog(nullptr));
    QSignalSpy again(dialog, &ExportMidiDialog::postSettingResult);
    // The hook answers with the temporary folder, where a.mid exists, so the name "a" now leads to
    // a file that would be replaced.
    Click(dialog, "file_save_bt");
    name = Child<QLineEdit>(dialog, "file_name_edit");
    Retype(name, QStringLiteral("a"));
    Click(dialog, "post_bt");
    EXPECT_EQ(asked, QStringList{QStringLiteral("zerlin::CommonConfirmDialog")});
    EXPECT_EQ(again.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("a"));
    EXPECT_EQ(Child<QLabel>(dialog, "file_path_label")->text(), folder_.path());
    EXPECT_EQ(Stored(kMidiFolderKey), QStringLiteral("/elsewhere")) << "a decline stores nothing";

    // Confirming again on the same dialog, with nothing retyped, shows that the name and folder
    // survived the decline.
    answer = 1;
    Click(dialog, "post_bt");
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(Stored(kMidiFolderKey), folder_.path());
}

TEST_F(MidiDialogsTest, ExportFolderChooserStartsAtTheShownFolderAndACancelKeepsIt) {
    ModelProvider::GetInstance()->SetSetting(kPreferences, kMidiFolderKey, folder_.path());
    QStringList starts;
    // Empty at first, which is what a cancelled chooser returns.
    QString answer;
    ExportMidiDialog::ModalSeams seams;
    seams.choose_folder = [&](const QString& start) {
        starts << start;
        return answer;
    };
    ExportMidiDialog::SetModalSeamsForTest(seams);
    auto* dialog = Shown(new ExportMidiDialog(nullptr));
    auto* shown = Child<QLabel>(dialog, "file_path_label");

    Click(dialog, "file_save_bt");
    EXPECT_EQ(shown->text(), folder_.path()) << "cancelled chooser";
    answer = QStringLiteral("/music/out");
    Click(dialog, "file_save_bt");
    EXPECT_EQ(shown->text(), QStringLiteral("/music/out"));
    Click(dialog, "file_save_bt");
    // The cancel leaves the second chooser starting where the first did; the third starts at the
    // folder picked in the second. The label is thus both the result of one choice and the start
    // of the next.
    EXPECT_EQ(starts, (QStringList{folder_.path(), folder_.path(), QStringLiteral("/music/out")}));
    EXPECT_EQ(Stored(kMidiFolderKey), folder_.path()) << "stored only on confirm";

    QSignalSpy result(dialog, &ExportMidiDialog::postSettingResult);
    QSignalSpy finished(dialog, &QDialog::finished);
    Click(dialog, "cancel_bt");
    EXPECT_EQ(result.count(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_EQ(Stored(kMidiFolderKey), folder_.path());
}

// ==== MIDI import dialog

QList<std::shared_ptr<SimpleMidiTrack>> Rows(int count) {
    QList<std::shared_ptr<SimpleMidiTrack>> rows;
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<SimpleMidiTrack>();
        row->name = QStringLiteral("Track %1").arg(i);
        row->note_count = QString::number(10 * (i + 1));
        rows.append(row);
    }
    return rows;
}

// The box sits in a widget laid over the list item, not in the item itself. The index must be that
// of an existing row.
QCheckBox* RowBox(QDialog* dialog, int index) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("list_view"));
    return list->itemWidget(list->item(index))->findChild<QCheckBox*>(QStringLiteral("item_cb"));
}

// What each import kind must look like when opened. `margins` is not compared for kind 2, and
// `sing` is the track kind the confirm signal must carry.
struct KindCase {
    const char* name;
    int kind;
    QSize size;
    int content_height;
    bool type_choice;  // midi_type_container
    bool mode_row;     // midi_type_switch
    QMargins margins;
    bool sing;
};

// MidiDialogsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ImportKindTest : public MidiDialogsTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ImportKindTest, ShowsItsPartsAndConfirmsItsTrackKind) {
    const KindCase& c = GetParam();
    auto* dialog = Shown(new ImportMidiDialog(c.kind, nullptr));
    EXPECT_EQ(dialog->size(), c.size);
    EXPECT_EQ(Child<QFrame>(dialog, "content_layout")->height(), c.content_height);
    EXPECT_EQ(Child<QWidget>(dialog, "midi_type_container")->isVisible(), c.type_choice);
    EXPECT_EQ(Child<QWidget>(dialog, "midi_type_switch")->isVisible(), c.mode_row);
    // Hidden at first for all three kinds. Kind 2 starts on a singing track, and its mode row
    // appears only once rap is chosen.
    EXPECT_FALSE(Child<QWidget>(dialog, "rap_type_switch_2")->isVisible());
    if (c.kind != 2) {
        EXPECT_EQ(Child<QVBoxLayout>(dialog, "verticalLayout_3")->contentsMargins(), c.margins);
    }
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(Child<QCheckBox>(dialog, "import_bpm_cb")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "impot_lrc_cb")->isChecked());

    QSignalSpy confirm(dialog, &ImportMidiDialog::ConfirmImport);
    QSignalSpy finished(dialog, &QDialog::finished);
    Click(dialog, "post_bt");
    ASSERT_EQ(confirm.count(), 1);
    // The first two values follow the tempo and lyrics boxes, the third tells whether the track is
    // a singing one, and the last is the rap mode, which is 1 until the menu changes it.
    EXPECT_EQ(confirm.at(0), (QList<QVariant>{true, true, c.sing, 1}));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

// The new-track dialog is 50 taller than the others and its content area grows by the same 50 (350
// to 400), so the remaining 90 is constant. The lambda puts the case name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImportKindTest,
    ::testing::Values(KindCase{"Singing", 0, {360, 440}, 350, false, false, {12, 25, 12, 12}, true},
                      KindCase{"Rap", 1, {360, 440}, 350, false, true, {12, 20, 12, 12}, false},
                      KindCase{"NewTrack", 2, {360, 490}, 400, true, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The rap mode is shown in two places, of which this kind displays one. A choice must update both
// labels and both tips, or the hidden row would keep the old mode.
TEST_F(MidiDialogsTest, ImportRapModeMenuSetsTheModeBothLabelsAndBothTips) {
    auto* dialog = Shown(new ImportMidiDialog(1, nullptr));
    const auto tip_title = [dialog](const char* label) {
        return Child<QLabel>(dialog, label)->findChild<ZLToolTiper*>()->tip()->title_label()->text();
    };
    EXPECT_EQ(tip_title("label_11"), QStringLiteral("根据音符的节奏进行演唱"));
    // Opening does not block, so the menu can be looked up right after the click. The last child
    // is taken because an earlier menu may still be waiting for its deletion.
    const auto open_menu = [dialog] {
        Click(dialog, "tone_click_bt_3");
        const auto menus = dialog->findChildren<MenuCommon*>();
        return menus.isEmpty() ? nullptr : menus.last();
    };
    // Collects every marked entry rather than the first, so two entries marked at once would fail
    // the comparison.
    const auto checked = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (action->isChecked()) {
                texts << action->text();
            }
        }
        return texts;
    };

    MenuCommon* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("节奏"));
    EXPECT_EQ(checked(menu), QStringList{QStringLiteral("节奏")});
    menu->actions().at(1)->trigger();
    menu->close();
    // Runs any deletion posted by closing the first menu before the second one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(Child<QLabel>(dialog, "tone_text_label_3")->text(), QStringLiteral("自由"));
    EXPECT_EQ(Child<QLabel>(dialog, "tone_text_label_5")->text(), QStringLiteral("自由"));
    EXPECT_EQ(tip_title("label_11"), QStringLiteral("根据音符的节奏和音高进行演唱"));
    EXPECT_EQ(tip_title("label_15"), QStringLiteral("根据音符的节奏和音高进行演唱"));
    menu = open_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(checked(menu), QStringList{QStringLiteral("自由")}) << "the menu marks the current mode";
    menu->close();

    QSignalSpy confirm(dialog, &ImportMidiDialog::ConfirmImport);
    Click(dialog, "post_bt");
    ASSERT_EQ(confirm.count(), 1);
    // The second menu entry is sent as mode 3, not 2: the number is the mode's own value and not
    // its position in the menu.
    EXPECT_EQ(confirm.at(0), (QList<QVariant>{true, true, false, 3}));
}

// The rap mode picked for a new rap track stays through a switch back and forth, but a singing
// track is sent as one.
TEST_F(MidiDialogsTest, ImportNewTrackKindChoiceShowsTheModeRowOnlyForRap) {
    auto* dialog = Shown(new ImportMidiDialog(2, nullptr));
    auto* mode_row = Child<QWidget>(dialog, "rap_type_switch_2");
    // cb2_2_bt picks a rap track and cb2_1_bt a singing one; the mode row follows the choice at
    // once.
    Click(dialog, "cb2_2_bt");
    EXPECT_TRUE(mode_row->isVisible());
    Click(dialog, "tone_click_bt_5");
    auto* menu = dialog->findChild<MenuCommon*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(1)->trigger();
    menu->close();

    Click(dialog, "cb2_1_bt");
    EXPECT_FALSE(mode_row->isVisible());
    EXPECT_TRUE(dialog->is_sing_track());
    Click(dialog, "cb2_2_bt");
    EXPECT_FALSE(dialog->is_sing_track());
    // The mode picked before the switch to singing is still there, so hiding the row does not
    // reset it.
    EXPECT_EQ(dialog->rap_type(), 3);
    Click(dialog, "cb2_1_bt");

    QSignalSpy confirm(dialog, &ImportMidiDialog::ConfirmImport);
    Click(dialog, "post_bt");
    ASSERT_EQ(confirm.count(), 1);
    // Only the track kind is checked here: the last choice was singing, and that decides it
    // whatever rap mode was picked earlier.
    EXPECT_TRUE(confirm.at(0).at(2).toBool());
}

TEST_F(MidiDialogsTest, ImportRowsShowTheirTracksAreNeverSelectedAndCarryTheTicks) {
    auto* dialog = Shown(new ImportMidiDialog(0, nullptr));
    const auto rows = Rows(3);
    dialog->SetMidiTracks(rows);
    auto* list = Child<QListWidget>(dialog, "list_view");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < 3; ++i) {
        // Disabled items cannot be selected, while the row widget placed over each one stays
        // enabled and its box still answers clicks.
        EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsEnabled);
        EXPECT_EQ(list->item(i)->sizeHint(), QSize(266, 32));
        QWidget* row = list->itemWidget(list->item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->size(), QSize(260, 32));
        EXPECT_EQ(Child<QLabel>(row, "track_name_text")->text(), rows.at(i)->name);
        EXPECT_EQ(Child<QLabel>(row, "count_text")->text(), rows.at(i)->note_count);
        EXPECT_TRUE(RowBox(dialog, i)->isChecked());
    }
    // Sent to the viewport rather than to the row widget, so the list itself gets the click and
    // must ignore it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(list->selectedItems().isEmpty());

    Tick(RowBox(dialog, 1));
    // The tick reaches the shared track object as soon as the box is clicked, before any confirm,
    // and leaves the other rows alone.
    EXPECT_FALSE(rows.at(1)->selected);
    EXPECT_TRUE(rows.at(0)->selected);
    Tick(RowBox(dialog, 1));
    EXPECT_TRUE(rows.at(1)->selected);

    // The call does not clear the list either: the three rows already there stay.
    dialog->SetMidiTracks({});
    EXPECT_EQ(list->count(), 3) << "an empty list adds nothing";
}

// Nothing ticked is still an answer: the receiver reads the rows and refuses.
TEST_F(MidiDialogsTest, ImportWithEverythingUntickedStillAnswersAndCloses) {
    auto* dialog = Shown(new ImportMidiDialog(0, nullptr));
    const auto rows = Rows(2);
    dialog->SetMidiTracks(rows);
    for (int i = 0; i < 2; ++i) {
        Tick(RowBox(dialog, i));
    }
    // The two option boxes are unticked as well, so the signal must carry false for both; the
    // track kind and mode keep their starting values.
    Tick(Child<QCheckBox>(dialog, "import_bpm_cb"));
    Tick(Child<QCheckBox>(dialog, "impot_lrc_cb"));
    QSignalSpy confirm(dialog, &ImportMidiDialog::ConfirmImport);
    QSignalSpy finished(dialog, &QDialog::finished);
    Click(dialog, "post_bt");
    ASSERT_EQ(confirm.count(), 1);
    EXPECT_EQ(confirm.at(0), (QList<QVariant>{false, false, true, 1}));
    EXPECT_EQ(finished.count(), 1);
    // The signal has no argument for the rows, so the shared track objects are the only way the
    // receiver learns what was ticked.
    EXPECT_FALSE(rows.at(0)->selected);
    EXPECT_FALSE(rows.at(1)->selected);
}

TEST_F(MidiDialogsTest, ImportCancelAnswersNothing) {
    auto* dialog = Shown(new ImportMidiDialog(2, nullptr));
    QSignalSpy confirm(dialog, &ImportMidiDialog::ConfirmImport);
    QSignalSpy finished(dialog, &QDialog::finished);
    Click(dialog, "cancel_bt");
    EXPECT_EQ(confirm.count(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

// ==== Accompaniment-tempo notice and import-target choice

struct NoticeCase {
    const char* name;
    bool tick;
    const char* button;
    int result;
    bool stored;
    bool value;
};

class NoticeTest : public MidiDialogsTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, StoresWhetherToAskAgainOnlyWhenConfirmed) {
    const NoticeCase& c = GetParam();
    auto* dialog = Shown(new ImportBgmDialog(nullptr));
    EXPECT_EQ(dialog->size(), QSize(360, 220));
    auto* box = Child<QCheckBox>(dialog, "impot_lrc_cb");
    EXPECT_EQ(box->text(), QStringLiteral("下次不再提醒"));
    EXPECT_FALSE(box->isChecked());
    if (c.tick) {
        Tick(box);
        ASSERT_TRUE(box->isChecked());
    }
    QSignalSpy finished(dialog, &QDialog::finished);
    Click(dialog, c.button);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
    // Checked before the value, as reading an unwritten key would only return the default.
    ASSERT_EQ(BoolStored(kNoticeKey), c.stored);
    if (c.stored) {
        // The default passed is the opposite of the expected value, so a key that was not stored
        // cannot pass by luck.
        EXPECT_EQ(ModelProvider::GetInstance()->GetSettingBool(kPreferences, kNoticeKey, !c.value), c.value);
    }
}

// TickedCancel shows that the tick alone writes nothing. UntickedConfirm shows that confirming
// writes the key even when the box was left as it opened.
INSTANTIATE_TEST_SUITE_P(Answers, NoticeTest,
                         ::testing::Values(NoticeCase{"TickedConfirm", true, "post_bt", 1, true, false},
                                           NoticeCase{"UntickedConfirm", false, "post_bt", 1, true, true},
                                           NoticeCase{"TickedCancel", true, "cancel_bt", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both boxes start unticked and the test ticks neither, so confirming without a choice still
// finishes as accepted. Acting on the answer is left to the caller.
TEST_F(MidiDialogsTest, ImportTargetChoiceOffersBothWaysAndOnlyAnswers) {
    // A finished dialog cannot be reused for the second button, so each answer gets a new one; any
    // still alive at the end is removed by TearDown.
    for (const auto& [button, result] : {std::pair{"post_bt", 1}, std::pair{"cancel_bt", 0}}) {
        auto* dialog = Shown(new ImportPreDialog(nullptr));
        EXPECT_EQ(dialog->size(), QSize(360, 220));
        EXPECT_EQ(Child<QLabel>(dialog, "label")->text(), QStringLiteral("导入"));
        EXPECT_EQ(Child<QLabel>(dialog, "label_2")->text(), QStringLiteral("当前选中轨道内已有内容"));
        EXPECT_EQ(Child<QCheckBox>(dialog, "cb1")->text(), QStringLiteral("清空当前轨道并导入"));
        EXPECT_EQ(Child<QCheckBox>(dialog, "cb2")->text(), QStringLiteral("新建空轨道并导入"));
        EXPECT_FALSE(Child<QCheckBox>(dialog, "cb1")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "cb2")->isChecked());
        EXPECT_EQ(Child<QPushButton>(dialog, "post_bt")->text(), QStringLiteral("确定"));
        QSignalSpy finished(dialog, &QDialog::finished);
        Click(dialog, button);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), result);
    }
}

}  // namespace
}  // namespace zerlin::test
