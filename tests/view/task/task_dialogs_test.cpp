// The cloud task start dialogs, driven offscreen: what they report and what they keep.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/singleton.h"
#include "view/dialog/task_setting_dialogs.h"
#include "view/widget/zl_toast.h"

namespace {

using zerlin::DryLimitDialog;
using zerlin::DryToMidiDialog;
using zerlin::ModelProvider;
using zerlin::VocalBgmSeparateDialog;

class TaskDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ModelProvider::GetInstance()->InitLocalProvider(); }
    // Runs after the test body but before root_ is destroyed, so the provider is gone before its
    // data root is. The release signal goes out first, then the threads are waited for, then the
    // singleton is deleted.
    void TearDown() override {
        // The folder answer is static, and its lambda refers to locals of a test body that has
        // ended, so it must not stay set for the next test.
        VocalBgmSeparateDialog::SetFolderAnswer({});
        zerlin::Singleton<zerlin::ZLToast>::DestroyInstance();
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    template <typename T>
    static T* Child(QWidget* dialog, const char* name) {
        // Object name and type must both match a child of the dialog; findChild gives null
        // otherwise, and the callers use the result directly.
        return dialog->findChild<T*>(QLatin1String(name));
    }

    zerlin::testing::ScopedDataRoot root_;
};

TEST_F(TaskDialogsTest, LimitNoticeClosesOnEitherButton) {
    for (const char* button : {"cancel_bt", "post_bt"}) {
        SCOPED_TRACE(button);
        QPointer<DryLimitDialog> dialog = new DryLimitDialog;
        dialog->show();
        EXPECT_EQ(Child<QLabel>(dialog, "label_4")->text(), QStringLiteral("仅支持5~300s之间的音频文件"));
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
        // The closed dialog is deleted through a posted event. No event loop runs here, so that
        // event is delivered by hand before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(TaskDialogsTest, VocalToMidiReportsTheOptionOnlyWhenStarted) {
    const struct {
        const char* name;
        bool click_option;
        const char* button;
        // Values expected from StartCovert, in order; an empty list means the signal must not
        // come.
        QList<bool> reported;
    } cases[] = {
        {"untouched option", false, "post_bt", {true}},
        {"the selected option clicked again stays selected", true, "post_bt", {true}},
        {"cancelled", false, "cancel_bt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<DryToMidiDialog> dialog = new DryToMidiDialog;
        dialog->show();
        QSignalSpy started(dialog.data(), &DryToMidiDialog::StartCovert);
        if (c.click_option) {
            QTest::mouseClick(dialog->pitch_line_button(), Qt::LeftButton);
        }
        QTest::mouseClick(Child<QPushButton>(dialog, c.button), Qt::LeftButton);
        // Comparing whole lists checks the count too: a second emission would give {true, true}
        // and fail.
        QList<bool> reported;
        for (const auto& args : started) {
            reported << args.at(0).toBool();
        }
        EXPECT_EQ(reported, c.reported);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(TaskDialogsTest, SeparationKeepsItsFolderAndReportsTheChosenFormat) {
    QTemporaryDir chosen;
    // Nothing stored: the desktop folder.
    auto* first = new VocalBgmSeparateDialog;
    EXPECT_TRUE(Child<QRadioButton>(first, "radioButton_2")->isChecked());
    const QString desktop = first->file_path_label()->text();
    EXPECT_FALSE(desktop.isEmpty());
    // The chooser starts at the shown folder; a cancelled choice changes nothing.
    QStringList starts;
    // Empty at first, which the dialog takes as a cancelled choice. The lambda captures it by
    // reference, so the assignment below changes what the next click gets.
    QString answer;
    VocalBgmSeparateDialog::SetFolderAnswer([&](const QString& start) {
        starts << start;
        return answer;
    });
    QTest::mouseClick(Child<QPushButton>(first, "file_save_bt"), Qt::LeftButton);
    EXPECT_EQ(first->file_path_label()->text(), desktop);
    answer = chosen.path();
    QTest::mouseClick(Child<QPushButton>(first, "file_save_bt"), Qt::LeftButton);
    // Both starts are the desktop: the cancelled choice left the label alone, and the second start
    // was logged before the new folder was returned.
    EXPECT_EQ(starts, (QStringList{desktop, desktop}));
    EXPECT_EQ(first->file_path_label()->text(), chosen.path());
    first->show();
    first->activateWindow();
    // The Return shortcut needs an active window, so a window that does not become active ends the
    // test here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    QSignalSpy posted(first, &VocalBgmSeparateDialog::postSettingResult);
    QTest::mouseClick(Child<QRadioButton>(first, "radioButton"), Qt::LeftButton);
    // Return acts like the confirm button.
    QTest::keyClick(first, Qt::Key_Return);
    // (the shortcut clicks the button after its short press animation)
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted.count() == 1; }, 2000));
    EXPECT_EQ(posted.at(0).at(0).toString(), chosen.path());
    // radioButton was picked in place of the default radioButton_2, so the format is wav.
    EXPECT_EQ(posted.at(0).at(1).toString(), QStringLiteral("wav"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next one opens at that folder with ".MP3"; an empty folder is refused with a toast.
    QPointer<VocalBgmSeparateDialog> second = new VocalBgmSeparateDialog;
    EXPECT_EQ(second->file_path_label()->text(), chosen.path());
    // The confirmed dialog stored its folder but not its format: wav was chosen there, and the
    // default is checked again here.
    EXPECT_TRUE(Child<QRadioButton>(second, "radioButton_2")->isChecked());
    second->show();
    QSignalSpy refused(second.data(), &VocalBgmSeparateDialog::postSettingResult);
    // Emptying the label sets up the refused case; onPost must then send no signal and leave the
    // dialog open.
    second->file_path_label()->clear();
    second->onPost();
    EXPECT_EQ(refused.count(), 0);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(zerlin::ZLToast::GetInstance()->CurrentText(), QStringLiteral("路径不能为空哦"));
    QTest::mouseClick(Child<QPushButton>(second, "cancel_bt"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());

    // A stored folder that has gone gives the desktop again.
    const QString gone = QDir(chosen.path()).filePath(QStringLiteral("gone"));
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_export_bgm_split_path", gone);
    auto* third = new VocalBgmSeparateDialog;
    EXPECT_EQ(third->file_path_label()->text(), desktop);
    // This one was neither shown nor closed, so nothing has scheduled its deletion.
    delete third;
}

}  // namespace
