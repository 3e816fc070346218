// The feedback link, the about box, the crash-dump prompt and the internal server picker,
// offscreen, with the browser replaced by a recorder and the bus requests recorded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <JlCompress.h>

#include "center/user_work_center.h"
#include "common/app_constants.h"
#include "models/rendering/work_rendering_request_event.h"
#include "util/app_paths.h"
#include "view/dialog/about_zl_dialog.h"
#include "view/dialog/feedback_dialog.h"
#include "view/dialog/internal_server_sel_dialog.h"
#include "view/dialog/upload_crash_dialog.h"
#include "view/home/home_test_env.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "support/model_bus.h"

namespace {

using zerlin::ModelProvider;


void Click(QWidget* dialog, const char* button) {
    auto* target = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    // A failed assertion leaves only this helper, not the calling test, so the button name is
    // printed to show which lookup failed.
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
}

class SupportDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The "file" scheme is needed beside the web ones because the crash prompt opens a local
        // folder. A scheme left out here would go to the real desktop.
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser_, "Open");
        }
    }
    void TearDown() override {
        // URL handlers are process-wide while browser_ belongs to one test, so they are withdrawn
        // before the fixture's members are destroyed.
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    // Reads the shared toast instance, so a test can check a message without knowing which widget
    // raised it.
    static QString Toast() { return zerlin::ZLToast::GetInstance()->CurrentText(); }

    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::BrowserStandIn browser_;
};

// Feedback ------------------------------------------------------------------------------------

TEST_F(SupportDialogsTest, OnlyALeftPressOnTheContactLinkOpensTheCustomerServicePage) {
    QPointer<zerlin::FeedbackDialog> dialog = new zerlin::FeedbackDialog(nullptr);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("反馈"));
    auto* link = dialog->findChild<QLabel*>(QStringLiteral("contact_lb_"));
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("label_2"));
    ASSERT_NE(link, nullptr);
    ASSERT_NE(text, nullptr);

    QTest::mouseClick(link, Qt::RightButton);
    QTest::mouseClick(text, Qt::LeftButton);
    // QTest::mouseClick sends a press and a release together. The release is built by hand to show
    // that it opens nothing without a press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &release);
    EXPECT_TRUE(browser_.opened.isEmpty());

    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton);
    const QUrl page(QString::fromLatin1(zerlin::kCustomerServiceUrl));
    EXPECT_EQ(browser_.opened, (QList<QUrl>{page, page})) << "each press opens the page again";
    EXPECT_TRUE(dialog->isVisible()) << "the link leaves the dialog open";
    dialog->close();
    // Deletion requested on close waits as a posted event. Sending only the DeferredDelete events
    // runs it now, and the QPointer turning null proves that the dialog freed itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// About box -----------------------------------------------------------------------------------

TEST_F(SupportDialogsTest, AboutBoxShowsVersionAndBuildAndHidesTheNoticeButton) {
    // Set before the box exists, so the expected line holds whatever version the test binary
    // carries.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.4"));
    auto* dialog = new zerlin::AboutZLDialog(nullptr);
    dialog->show();
    auto* line = dialog->findChild<QLabel*>(QStringLiteral("version_name_text_label"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("当前版本：1.2.4    build：42"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("关于Harbelle · Zerlin"));
    // A child of a hidden window is never visible, so this check means something only because the
    // dialog was shown first.
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("bt3"))->isVisible());
    dialog->close();
}

TEST_F(SupportDialogsTest, AboutBoxKeyOneSwitchesTheLimiterOnOncePerPress) {
    auto* dialog = new zerlin::AboutZLDialog(nullptr);
    dialog->show();
    // Falls back to false, so a key that was never written and a stored false look alike; only the
    // change to true is evidence of a write.
    auto stored = [] { return Bus()->GetSettingBool("preferences", "preferences peak limiter", false); };

    // An auto-repeated 1 and other keys change nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), true);
    // Sent directly because QTest::keyClick produces a fresh press, not one flagged as
    // auto-repeat.
    QCoreApplication::sendEvent(dialog, &repeat);
    QTest::keyClick(dialog, Qt::Key_2);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(Toast().isEmpty());

    QTest::keyClick(dialog, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(stored()) << "modifiers are not examined";
    EXPECT_EQ(Toast(), QStringLiteral("已开启limiter"));
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

TEST_F(SupportDialogsTest, AboutBoxDocumentButtonsOpenTheirAddressAndClose) {
    // Pairs a button's object name with the address it must open, so both buttons go through the
    // same steps.
    struct Case {
        const char* button;
        const char* url;
    };
    for (const Case& c : {Case{"bt1", zerlin::kUserAgreementUrl}, Case{"bt2", zerlin::kPrivacyPolicyUrl}}) {
        // The recorder lasts for the whole test. Without clearing it, the second pass would
        // compare one expected URL with two recorded ones.
        browser_.opened.clear();
        QPointer<zerlin::AboutZLDialog> dialog = new zerlin::AboutZLDialog(nullptr);
        dialog->show();
        // The accepted signal tells a dialog finished through accept() from one that was merely
        // closed.
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        Click(dialog, c.button);
        EXPECT_EQ(browser_.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.url))}) << c.button;
        EXPECT_EQ(accepted.count(), 1) << c.button;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << c.button;
    }
}

// Crash-dump prompt ---------------------------------------------------------------------------

class CrashPromptTest : public SupportDialogsTest {
protected:
    // Serves both as the stored "latest dump" setting and as the base name of the dump file, here
    // c0ffee-1.dmp.
    static constexpr char kDumpId[] = "c0ffee-1";
    static constexpr int kWorkId = 7;

    // The id is stored and the upload recorder connected before the dialog is built, so the dialog
    // meets the state of a start after a crash and no request can slip by unrecorded.
    void SetUp() override {
        SupportDialogsTest::SetUp();
        Bus()->SetSetting("crash_with_log", "cl_latest_crash_dump_id", QString::fromLatin1(kDumpId));
        uploads_.Record("Upload", &ModelProvider::SnReqUploadFileByNet);
        dialog_ = new zerlin::UploadCrashDialog(QString::fromLatin1(kDumpId), kWorkId, nullptr);
        dialog_->show();
    }
    void TearDown() override {
        // The pointer is already null when the dialog has deleted itself, and deleting null does
        // nothing, so this suits tests that finish the dialog and tests that leave it open.
        delete dialog_.data();
        SupportDialogsTest::TearDown();
    }
    static QString StoredId() { return Bus()->GetSettingString("crash_with_log", "cl_latest_crash_dump_id", "<none>"); }
    // The same fallback for other keys lets a test prove that a setting was never written, which a
    // bool read with a default cannot show.
    static QString Stored(const char* key) {
        return Bus()->GetSettingString("crash_with_log", key, QStringLiteral("<none>"));
    }

    zerlin::testing::BusLog uploads_;
    QPointer<zerlin::UploadCrashDialog> dialog_;
};

TEST_F(CrashPromptTest, AllowWithBothBoxesStoresThemAndUploadsDumpAndProject) {
    const QDir dumps(zerlin::AppPaths::DataFilePath(QStringLiteral("win")));
    QFile dump(dumps.filePath(QLatin1String(kDumpId) + QStringLiteral(".dmp")));
    // The write runs only if the open succeeded, and must report all 4 bytes.
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly) && dump.write("MDMP") == 4);
    dump.close();
    const QString backup = zerlin::UserWorkCenter::GetAutoBackupPath(kWorkId);
    // The backup folder may not exist yet, and opening a file for writing does not create its
    // parent directories.
    QDir().mkpath(QFileInfo(backup).absolutePath());
    QFile project(backup);
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.close();

    // Neither box is touched before the click, so the two true values below also show that both
    // start ticked.
    Click(dialog_, "post_bt");
    EXPECT_TRUE(Bus()->GetSettingBool("crash_with_log", "cl_is_nr_show_upload_crash_tips", false));
    EXPECT_TRUE(Bus()->GetSettingBool("crash_with_log", "cl_is_upload_crash_pro_file", false));
    EXPECT_EQ(StoredId(), QString()) << "the upload takes the dump";
    ASSERT_EQ(uploads_.Count(QStringLiteral("Upload")), 1);
    // The second argument of the upload request is the path of the packed archive, which must
    // still be on disk for its file names to be listed.
    const QString archive = uploads_.Entries().first().args.at(1).toString();
    const QStringList packed = JlCompress::getFileList(archive);
    EXPECT_TRUE(packed.contains(QLatin1String(kDumpId) + QStringLiteral(".dmp"))) << packed.join(',').toStdString();
    EXPECT_TRUE(packed.contains(QFileInfo(backup).fileName())) << "the project goes with the dump";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog_.isNull());
}

TEST_F(CrashPromptTest, AllowWithBoxesUntickedStoresFalseAndSendsTheDumpAlone) {
    QFile dump(QDir(zerlin::AppPaths::DataFilePath(QStringLiteral("win")))
                   .filePath(QLatin1String(kDumpId) + QStringLiteral(".dmp")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly) && dump.write("MDMP") == 4);
    dump.close();
    dialog_->upload_project_box()->setChecked(false);
    dialog_->no_remind_box()->setChecked(false);
    // Starting from true, and reading back with true as the default, means that only a false
    // written by the dialog can satisfy the checks.
    Bus()->SetSetting("crash_with_log", "cl_is_upload_crash_pro_file", true);

    Click(dialog_, "post_bt");
    EXPECT_FALSE(Bus()->GetSettingBool("crash_with_log", "cl_is_nr_show_upload_crash_tips", true));
    EXPECT_FALSE(Bus()->GetSettingBool("crash_with_log", "cl_is_upload_crash_pro_file", true));
    ASSERT_EQ(uploads_.Count(QStringLiteral("Upload")), 1);
    // Compares the whole list rather than using contains, so one extra file in the archive would
    // fail.
    EXPECT_EQ(JlCompress::getFileList(uploads_.Entries().first().args.at(1).toString()),
              QStringList{QLatin1String(kDumpId) + QStringLiteral(".dmp")});
}

TEST_F(CrashPromptTest, RefuseAndCloseForgetTheDumpButStoreNeitherBox) {
    for (const char* button : {"cancel_bt", "close_bt"}) {
        // The previous pass emptied the id, so it is put back; otherwise the second button would
        // pass without erasing anything.
        Bus()->SetSetting("crash_with_log", "cl_latest_crash_dump_id", QString::fromLatin1(kDumpId));
        // The boxes start ticked, so a dialog that stored them on refusal would turn this false
        // into true.
        Bus()->SetSetting("crash_with_log", "cl_is_upload_crash_pro_file", false);
        // The first pass uses the dialog from SetUp. That one deletes itself at the end of the
        // pass, so the second button needs a new one.
        if (dialog_.isNull()) {
            dialog_ = new zerlin::UploadCrashDialog(QString::fromLatin1(kDumpId), kWorkId, nullptr);
            dialog_->show();
        }
        QSignalSpy rejected(dialog_.data(), &QDialog::rejected);
        Click(dialog_, button);
        EXPECT_EQ(rejected.count(), 1) << button;
        EXPECT_EQ(StoredId(), QString()) << button;
        EXPECT_FALSE(Bus()->GetSettingBool("crash_with_log", "cl_is_upload_crash_pro_file", true)) << button;
        EXPECT_EQ(Stored("cl_is_nr_show_upload_crash_tips"), QStringLiteral("<none>")) << button;
        EXPECT_EQ(uploads_.Count(QStringLiteral("Upload")), 0) << button;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CrashPromptTest, EscapeRejectsAndKeepsTheDumpForTheNextStart) {
    QSignalSpy rejected(dialog_.data(), &QDialog::rejected);
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    // The buttons above emit rejected too, yet they empty the id. Forgetting the dump therefore
    // belongs to the buttons, not to rejection as such.
    EXPECT_EQ(StoredId(), QString::fromLatin1(kDumpId));
}

TEST_F(CrashPromptTest, ViewLogOpensTheDumpFolderAndStaysOpen) {
    // Clicked twice to show that the button keeps working and that each click opens the folder
    // again.
    Click(dialog_, "open_log_bt");
    Click(dialog_, "open_log_bt");
    const QUrl folder = QUrl::fromLocalFile(zerlin::AppPaths::DataFilePath(QStringLiteral("win")));
    EXPECT_EQ(browser_.opened, (QList<QUrl>{folder, folder}));
    EXPECT_TRUE(dialog_->isVisible());
}

// Internal server picker ----------------------------------------------------------------------

std::shared_ptr<zerlin::DebugServerInfo> Server(const QString& source, const QString& meta0, const QString& meta1,
                                                const QString& wave, QStringList singer_names = {}) {
    auto server = std::make_shared<zerlin::DebugServerInfo>();
    server->set_source(source);
    server->set_description(source + QStringLiteral(" server"));
    // An empty endpoint leaves the whole part null instead of creating a part with an empty
    // address. The picker tests rely on this to describe a server that lacks a part.
    if (!meta0.isEmpty()) {
        server->set_meta0(std::make_shared<zerlin::DebugMeta0Info>());
        server->meta0()->set_endpoint(meta0);
    }
    if (!meta1.isEmpty()) {
        server->set_meta1(std::make_shared<zerlin::DebugMeta1Info>());
        server->meta1()->set_endpoint(meta1);
    }
    if (!wave.isEmpty()) {
        server->set_wave(std::make_shared<zerlin::DebugWaveInfo>());
        server->wave()->set_endpoint(wave);
    }
    // Order matters: the position in this list later becomes the number in the singer's id.
    for (const QString& name : singer_names) {
        auto singer = std::make_shared<zerlin::DebugSingerInfo>();
        singer->set_name(name);
        server->AddSinger(singer);
    }
    return server;
}

class ServerPickerTest : public SupportDialogsTest {
protected:
    void SetUp() override {
        SupportDialogsTest::SetUp();
        // Connected before the dialog is built, because the dialog asks for the list in its
        // constructor.
        log_.Record("List", &ModelProvider::SnReqInternalRenderingServerByNet);
        // Keeps the typed events, so tests can examine their type and parameters directly.
        connect_ = QObject::connect(Bus(), &ModelProvider::SnReqRenderingByWorkRendering, &context_,
                                    [this](zerlin::WorkRenderingRequestEvent event) { requests_.append(event); });
        dialog_ = new zerlin::InternalServerSelDialog(nullptr);
        dialog_->show();
    }
    void TearDown() override {
        delete dialog_.data();
        SupportDialogsTest::TearDown();
    }
    // The index must name an existing row, as callers use the result without a null check.
    zerlin::ItemInternalServer* Row(int i) const {
        return qobject_cast<zerlin::ItemInternalServer*>(
            dialog_->list_view()->itemWidget(dialog_->list_view()->item(i)));
    }
    bool Ticked(int i) const { return Row(i)->check_box()->isChecked(); }

    zerlin::testing::BusLog log_;
    QObject context_;
    QMetaObject::Connection connect_;
    QList<zerlin::WorkRenderingRequestEvent> requests_;
    QPointer<zerlin::InternalServerSelDialog> dialog_;
};

TEST_F(ServerPickerTest, TickingAnotherRowLeavesOnlyItAndConfirmSendsItsEndpointsAndSingers) {
    EXPECT_EQ(log_.Count(QStringLiteral("List")), 1) << "the list is asked for once, at construction";
    auto a = Server(QStringLiteral("srvA"), QStringLiteral("a0:1"), QStringLiteral("a1:1"), QStringLiteral("aw:1"));
    // B has only a wave endpoint, so its row and its request must omit the other two parts, while
    // A fills all three.
    auto b = Server(QStringLiteral("srvB"), QString(), QString(), QStringLiteral("bw:2"),
                    {QStringLiteral("Lan"), QStringLiteral("Mei")});
    // Only the second singer, Mei, gets a configuration: a phone model, plus a wave part whose
    // model is left unset. Lan has none and shows the fallback.
    auto conf = std::make_shared<zerlin::DebugSingerConf>();
    conf->set_meta0(std::make_shared<zerlin::DebugSingerConfMeta0>());
    conf->meta0()->set_phone(QStringLiteral("phone_x"));
    conf->set_wave(std::make_shared<zerlin::DebugSingerConfWave>());
    b->singers().at(1)->set_conf(conf);
    emit Bus()->SnRepInternalRenderingServerSuccessByNet({a, b});
    ASSERT_EQ(dialog_->list_view()->count(), 2);
    // isVisibleTo asks whether the label itself is hidden within its row, regardless of whether
    // the row is on screen.
    EXPECT_FALSE(Row(1)->findChild<QLabel*>(QStringLiteral("meta0_label_"))->isVisibleTo(Row(1)));
    EXPECT_EQ(Row(1)->findChild<QLabel*>(QStringLiteral("wave_label_"))->text(), QStringLiteral("Wave：bw:2"));

    QTest::mouseClick(Row(0)->check_box(), Qt::LeftButton);
    QTest::mouseClick(Row(1)->check_box(), Qt::LeftButton);
    EXPECT_FALSE(Ticked(0));
    EXPECT_TRUE(Ticked(1));
    EXPECT_FALSE(a->selected());
    EXPECT_EQ(dialog_->chosen(), b);

    // The singer list is a process-wide singleton that may already hold entries, so the test
    // checks growth by two rather than a total.
    const int singers_before = zerlin::SingerList::GetInstance()->Count();
    QSignalSpy accepted(dialog_.data(), &QDialog::accepted);
    Click(dialog_, "post_bt");
    EXPECT_EQ(accepted.count(), 1);
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].type(), zerlin::WorkRenderingRequestEvent::kChangeServer);
    EXPECT_EQ(requests_[0].params().keys(), QStringList{QStringLiteral("wave_url")}) << "only the parts B has";
    EXPECT_EQ(requests_[0].params().value(QStringLiteral("wave_url")).toString(), QStringLiteral("bw:2"));

    EXPECT_EQ(zerlin::SingerList::GetInstance()->Count(), singers_before + 2);
    // Ids join the server's source and the singer's position: srvB_0 is Lan, srvB_1 is Mei.
    auto first = zerlin::SingerList::GetInstance()->FindSinger(QStringLiteral("srvB_0"));
    auto second = zerlin::SingerList::GetInstance()->FindSinger(QStringLiteral("srvB_1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("Lan"));
    // Without a configuration, the font falls back to the singer's name.
    EXPECT_EQ(first->font(), QStringLiteral("Lan"));
    EXPECT_EQ(second->phone_align_font(), QStringLiteral("phone_x"));
    EXPECT_TRUE(second->pitch_font().isEmpty());
    EXPECT_TRUE(second->wave_font().isEmpty()) << "an empty wave model leaves the field to the catalogue";
}

TEST_F(ServerPickerTest, NothingTickedOrUntickedAgainConfirmDoesNothing) {
    auto a = Server(QStringLiteral("srvA"), QStringLiteral("a0:1"), QString(), QString(), {QStringLiteral("X")});
    // A failed answer leaves no rows, so this first confirm covers the empty list.
    emit Bus()->SnRepInternalRenderingServerFailByNet(QStringLiteral("获取内部服务列表失败"));
    Click(dialog_, "post_bt");
    EXPECT_TRUE(requests_.isEmpty());

    emit Bus()->SnRepInternalRenderingServerSuccessByNet({a});
    emit Bus()->SnRepInternalRenderingServerSuccessByNet({a});
    EXPECT_EQ(dialog_->list_view()->count(), 2) << "a second answer appends";
    // Two clicks tick and then untick the row, which must also clear the chosen server and not
    // just the box.
    QTest::mouseClick(Row(0)->check_box(), Qt::LeftButton);
    QTest::mouseClick(Row(0)->check_box(), Qt::LeftButton);
    EXPECT_EQ(dialog_->chosen(), nullptr);
    Click(dialog_, "post_bt");
    EXPECT_TRUE(requests_.isEmpty());
    EXPECT_TRUE(dialog_->isVisible());
    // A carries one singer so that a confirm that wrongly went through would leave srvA_0 behind.
    EXPECT_EQ(zerlin::SingerList::GetInstance()->FindSinger(QStringLiteral("srvA_0")), nullptr);
}

}  // namespace
