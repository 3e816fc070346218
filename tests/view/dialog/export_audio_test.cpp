// The audio export end to end, offscreen: the dialog and its notices driven like a user, the
// rendering provider against the synthesis fake on 127.0.0.1, the label submission against the
// REST fake, and the real engine exporting on the null device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <atomic>
#include <memory>

#include "ai/engine/score_test_support.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/context/audio_context.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/sdk/audio_sdk.h"
#include "audio/support/audio_files.h"
#include "audio/support/full_disk.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "fakes/fake_rest_service.h"
#include "fakes/fake_synthesis_service.h"
#include "models/bus_test_support.h"
#include "models/models_test_env.h"
#include "models/network/network_provider.h"
#include "models/rendering/rendering_test_support.h"
#include "support/export_test_works.h"
#include "view/dialog/common_confirm_dialog.h"
#include "view/dialog/export_audio_progress_dialog.h"
#include "view/dialog/export_audio_setting_dialog.h"
#include "view/dialog/export_notice_dialogs.h"
#include "view/widget/menu_common.h"
#include "view/widget/zl_toast.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

using Request = WorkRenderingRequestEvent;

const QString kSinger = QStringLiteral("export-singer");
const QString kLabel = QStringLiteral(R"({"Label":"1","ContentProducer":"zerlin","ProduceID":"pid-52"})");

std::shared_ptr<SingTrack> SungTrack(const QString& name, int pitch = 60) {
    return ExportSungTrack(name, kSinger, pitch);
}

bool HasAigc(const QString& path, const QString& label) {
    const QString found = AigcOf(path);
    return !found.isEmpty() && found == label;
}

class ExportAudioRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadPhoneTables(); }

    void SetUp() override {
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        ASSERT_TRUE(server.is_running());
        ASSERT_TRUE(rest.Start());
        rest.Answer("/tag/submit", 200, "submitted");
        ASSERT_TRUE(StartRenderingAgainst(server.address(), kSinger, QStringLiteral("歌手甲")));
        bus->SetSetting(NetworkProvider::kSettingsGroup, NetworkProvider::kRestBaseKey, rest.BaseUrl());
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
        ASSERT_TRUE(AudioBridge::GetInstance()->InitAudioSdk());
        AudioControl::GetInstance();
        AppConfigCenter::GetInstance()->SetExportSetting(ExportAudioSetting());
        bus->SetSetting("project", "project_export_setting_1", QString());
        SensorCenter::GetInstance()->TakeStagedEvents();
        // The clip the tool bar would hand over: the built-in one.
        clip = QDir(files.path()).filePath(QStringLiteral("ai_tag.mp3"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/extra/ai_tag_audio"), clip));
        out = QDir(files.path()).filePath(QStringLiteral("导出"));
        ExportAudioSettingDialog::ModalSeams seams;
        seams.run = [this](QDialog* dialog) { return Answer(dialog); };
        seams.choose_folder = [this] { return out; };
        ExportAudioSettingDialog::SetModalSeamsForTest(seams);
        requests = std::make_unique<QSignalSpy>(bus, &ModelProvider::SnReqRenderingByWorkRendering);
    }

    void TearDown() override {
        delete dialog.data();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            delete qobject_cast<ExportAudioProgressDialog*>(top);
        }
        ExportAudioSettingDialog::SetModalSeamsForTest({});
        requests.reset();
        audio::sdk::cancelExport();
        zerlin::testing::ReleaseProviders();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        // The engine's threads call hooks that capture the transport control: stop them first.
        AudioBridge::GetInstance()->ReleaseAudioSdk();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<AudioBridge>::DestroyInstance();
        Singleton<ZLToast>::DestroyInstance();
        AppConfigCenter::GetInstance()->SetExportSetting(ExportAudioSetting());
        // Here, after its threads were waited for, not at exit where the wait is not seen.
        Singleton<ModelProvider>::DestroyInstance();
    }

    /// Stands in for every modal question; the notices are answered through their own buttons.
    int Answer(QDialog* asked) {
        questions.append(QString::fromLatin1(asked->metaObject()->className()));
        if (qobject_cast<CommonConfirmDialog*>(asked) != nullptr) {
            return overwrite ? 1 : 0;
        }
        if (qobject_cast<ExportHintDialog*>(asked) != nullptr) {
            asked->findChild<QPushButton*>(labelled ? QStringLiteral("btn_2") : QStringLiteral("btn_1"))->click();
            return asked->result();
        }
        if (qobject_cast<ExportNoTagDialog*>(asked) != nullptr) {
            asked->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
            asked->findChild<QPushButton*>(QStringLiteral("btn_3"))->click();
            return asked->result();
        }
        ADD_FAILURE() << "unexpected question " << questions.last().toStdString();
        return 0;
    }

    void UseWork(const std::shared_ptr<Work>& work) {
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        AnnounceOpenedWork();
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            AudioBridge::GetInstance()->AddTrack(work->GetTrack(i), true);
        }
    }

    /// Opens the dialog and makes the choices through its widgets.
    void OpenDialog(const QString& name) {
        dialog = new ExportAudioSettingDialog(*CurrentDocument(), clip, QStringLiteral("pid-52"), kLabel, nullptr);
        dialog->show();
        auto* field = Child<QLineEdit>("file_name_edit");
        // As typed (keyClicks has no keys for Chinese text).
        field->setText(name);
        emit field->textEdited(name);
        Child<QPushButton>("file_save_bt")->click();
    }
    template <typename T>
    T* Child(const char* name) const {
        T* child = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    /// Opens a choice box's menu with a left press and picks the entry with that text.
    void Choose(const char* box, const QString& entry) {
        QTest::mousePress(Child<QWidget>(box), Qt::LeftButton);
        auto menus = dialog->findChildren<MenuCommon*>();
        ASSERT_FALSE(menus.isEmpty());
        for (QAction* action : menus.last()->actions()) {
            if (action->text() == entry) {
                action->trigger();
                menus.last()->close();
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    QString ProgressText() const {
        auto* progress = dialog ? dialog->progress_dialog() : nullptr;
        if (progress == nullptr) {
            return {};
        }
        return progress->findChild<QLabel*>(QStringLiteral("tips_content_label"))->text();
    }
    bool WaitForClose() { return QTest::qWaitFor([this] { return dialog.isNull(); }, 60000); }
    bool WaitForFailure() {
        return QTest::qWaitFor([this] { return ProgressText().startsWith(QStringLiteral("导出失败")); }, 60000);
    }
    QString Path(const QString& name) const { return out + QDir::separator() + name; }
    /// The word that the export is done, which outlives the dialog; null when none is shown.
    static ExportAudioProgressDialog* DoneMessage() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* done = qobject_cast<ExportAudioProgressDialog*>(top); done != nullptr && done->isVisible()) {
                return done;
            }
        }
        return nullptr;
    }
    int Submissions() const { return static_cast<int>(rest.Server().RequestsOf("/tag/submit").size()); }
    QList<SensorEvent> ExportEvents() {
        QList<SensorEvent> events;
        for (const SensorEvent& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
            if (event.name == QStringLiteral("export_file")) {
                events.append(event);
            }
        }
        return events;
    }
    QString StoredSetting() const {
        return bus->GetSettingString("project", "project_export_setting_1", QString());
    }
    std::shared_ptr<Work> FourTracks() { return ExportFourTracks(kSinger); }

    zerlin::testing::ScopedDataRoot root;
    QTemporaryDir files;
    ModelProvider* bus = ModelProvider::GetInstance();
    FakeSynthesisServer server{FakeSynthesisServer::Transport::kLoopback};
    zerlin::testing::FakeRestService rest;
    QString clip;
    QString out;
    QPointer<ExportAudioSettingDialog> dialog;
    QStringList questions;
    bool overwrite = true;
    bool labelled = true;
    std::unique_ptr<QSignalSpy> requests;
};

TEST_F(ExportAudioRoadTest, LabelledPerTrackExportPrependsTheClipAndTagsEveryUnmutedTrack) {
    UseWork(FourTracks());
    OpenDialog(QStringLiteral("歌"));
    Child<QRadioButton>("cb2_2_bt")->click();
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForClose());

    EXPECT_EQ(questions, QStringList{QStringLiteral("zerlin::ExportHintDialog")});
    // Track positions name the files; the muted second track leaves a gap, and a "/" in a track
    // name cannot lead out of the folder.
    const QStringList expected{Path(QStringLiteral("#1_歌_主唱.mp3")), Path(QStringLiteral("#3_歌_a_b.mp3")),
                               Path(QStringLiteral("#4_歌_d.mp3"))};
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
    const double clip_seconds = FileSeconds(clip);
    ASSERT_GT(clip_seconds, 0.2);
    for (const QString& path : expected) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        // The song ends with its last note, at 1.5 s (its patterns last 2 s); the clip comes in
        // front of each file.
        EXPECT_NEAR(FileSeconds(path), 1.5 + clip_seconds, 0.15) << path.toStdString();
        EXPECT_TRUE(HasAigc(path, kLabel)) << path.toStdString();
    }
    ASSERT_EQ(Submissions(), 1);
    const QJsonObject body = QJsonDocument::fromJson(rest.Server().RequestsOf("/tag/submit").front().body).object();
    EXPECT_EQ(body.value(QStringLiteral("aigc_id")).toString(), QStringLiteral("pid-52"));
    EXPECT_TRUE(body.value(QStringLiteral("explicit")).toBool());
    EXPECT_TRUE(body.value(QStringLiteral("lyrics")).toString().contains(QStringLiteral("la=")));

    const QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_EQ(events.front().properties.value(QStringLiteral("which_way_export")).toString(), QStringLiteral("MP3"));
    const QJsonObject stored = QJsonDocument::fromJson(StoredSetting().toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("is_sub_track")).toInt(), 1);
    EXPECT_EQ(stored.value(QStringLiteral("save_path")).toString(), out);
}

TEST_F(ExportAudioRoadTest, UnlabelledMergedWavIsTaggedWithoutTheClipAndAsksBeforeOverwriting) {
    UseWork(FourTracks());
    labelled = false;
    OpenDialog(QStringLiteral("mix"));
    Choose("cbox1_parent_layout", QStringLiteral("WAV"));
    EXPECT_EQ(Child<QLabel>("cbox2_text1_label")->text(), QStringLiteral("24 bit"));
    Child<QRadioButton>("cb3_2_bt")->click();
    // An existing file of that name: the user declines first, nothing happens.
    ASSERT_TRUE(QDir().mkpath(out));
    const QString target = Path(QStringLiteral("mix.wav"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    overwrite = false;
    Child<QPushButton>("post_bt")->click();
    EXPECT_EQ(questions, QStringList{QStringLiteral("zerlin::CommonConfirmDialog")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(requests->count(), 0);

    // Return confirms; this time the file is replaced.
    overwrite = true;
    questions.clear();
    dialog->activateWindow();
    QTest::keyClick(Child<QLineEdit>("file_name_edit"), Qt::Key_Return);
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(questions, (QStringList{QStringLiteral("zerlin::CommonConfirmDialog"),
                                      QStringLiteral("zerlin::ExportHintDialog"),
                                      QStringLiteral("zerlin::ExportNoTagDialog")}));
    const audio::test::WavInfo info = audio::test::ReadWavInfo(target.toStdString());
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 24);
    EXPECT_NEAR(FileSeconds(target), 1.5, 0.05);  // to the last note
    EXPECT_TRUE(HasAigc(target, kLabel));
    // The dialog is gone; the word that it is done stays, with the file's name.
    ExportAudioProgressDialog* done = DoneMessage();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("tips_content_label"))->text(),
              QStringLiteral("导出完成：mix.wav"));
    EXPECT_TRUE(done->findChild<QPushButton*>(QStringLiteral("open_folder_bt"))->isVisible());
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("mix.wav")});
    ASSERT_EQ(Submissions(), 1);
    EXPECT_FALSE(QJsonDocument::fromJson(rest.Server().RequestsOf("/tag/submit").front().body)
                     .object()
                     .value(QStringLiteral("explicit"))
                     .toBool());
}

TEST_F(ExportAudioRoadTest, EveryWavDepthOnOfferIsTheDepthInTheFile) {
    AppConfigCenter::OptionList depths;
    for (const auto& format : AppConfigCenter::GetFormatTable()) {
        if (format.firstKey() == QStringLiteral("WAV")) {
            depths = format.first();
        }
    }
    ASSERT_FALSE(depths.isEmpty());
    UseWork(FourTracks());
    for (const auto& depth : depths) {
        const QString label = depth.firstKey();
        SCOPED_TRACE(label.toStdString());
        const QString name = QStringLiteral("depth%1").arg(depth.first());
        OpenDialog(name);
        Choose("cbox1_parent_layout", QStringLiteral("WAV"));
        Choose("cbox2_parent_layout", label);
        Child<QPushButton>("post_bt")->click();
        ASSERT_TRUE(WaitForClose());
        // Labelled: the clip put in front keeps the file's own depth too.
        const audio::test::WavInfo info = audio::test::ReadWavInfo(Path(name + QStringLiteral(".wav")).toStdString());
        EXPECT_EQ(QStringLiteral("%1 bit").arg(info.bitsPerSample), label);
        EXPECT_EQ(info.sampleKind, info.bitsPerSample == 32 ? 3 : 1);  // "32 bit" is float, the others integer
        EXPECT_GT(info.frames, 0);
    }
}

TEST_F(ExportAudioRoadTest, ADiskThatFillsDuringTheExportFailsTheAttemptWithoutAFile) {
    UseWork(FourTracks());
    labelled = false;
    OpenDialog(QStringLiteral("full"));
    Choose("cbox1_parent_layout", QStringLiteral("WAV"));
    const QString target = Path(QStringLiteral("full.wav"));
    // On the export's own thread, once the file is open and being written.
    std::atomic<int> redirected{-1};
    QObject guard;
    QObject::connect(AudioControl::GetInstance(), &AudioControl::ExportAudioProgress, &guard, [&] {
        if (redirected.load() < 0) {
            redirected = audio::test::FillDiskUnder(target.toStdString());
        }
    }, Qt::DirectConnection);
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForFailure());
    EXPECT_EQ(ProgressText(), QStringLiteral("导出失败：写入文件时出错，请检查磁盘空间后重试"));
    // The failure blocks nothing: the export dialog behind it takes the user's next click.
    EXPECT_EQ(dialog->progress_dialog()->windowModality(), Qt::NonModal);
    EXPECT_NE(QApplication::activeModalWidget(), dialog->progress_dialog());
    EXPECT_GE(redirected.load(), 1);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    const QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_EQ(events.front().properties.value(QStringLiteral("which_failed_reason")).toString(),
              QStringLiteral("导出失败：AudioSDK导出返回失败"));
    EXPECT_TRUE(StoredSetting().isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(audio::AudioContext::getInstance()->isExporting());

    // The failure bar stayed up after the folder was changed. A folder that cannot take the
    // files leaves it; one that can ends it.
    ExportAudioProgressDialog* bar = dialog->progress_dialog();
    out = QDir(files.path()).filePath(QStringLiteral("没有/这个"));
    Child<QPushButton>("file_save_bt")->click();
    EXPECT_TRUE(bar->isVisible());
    out = QDir(files.path()).filePath(QStringLiteral("另一个"));
    ASSERT_TRUE(QDir().mkpath(out));
    Child<QPushButton>("file_save_bt")->click();
    EXPECT_FALSE(bar->isVisible());
}

// A work never saved (a new one, an opened example) used to open the dialog without a name, and
// the confirm refused until the user typed one.
TEST_F(ExportAudioRoadTest, ANeverSavedWorkExportsUnderTheUntitledName) {
    UseWork(FourTracks());
    dialog = new ExportAudioSettingDialog(*CurrentDocument(), clip, QStringLiteral("pid-52"), kLabel, nullptr);
    dialog->show();
    EXPECT_EQ(Child<QLineEdit>("file_name_edit")->text(), QStringLiteral("未命名工程"));
    Child<QPushButton>("file_save_bt")->click();
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(questions, QStringList{QStringLiteral("zerlin::ExportHintDialog")});
    EXPECT_TRUE(HasAigc(Path(QStringLiteral("未命名工程.mp3")), kLabel));
}

TEST_F(ExportAudioRoadTest, PerTrackExportAsksOnceWhenAnyTargetExists) {
    UseWork(FourTracks());
    OpenDialog(QStringLiteral("歌"));
    Child<QRadioButton>("cb2_2_bt")->click();
    ASSERT_TRUE(QDir().mkpath(out));
    QFile existing(Path(QStringLiteral("#3_歌_a_b.mp3")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    overwrite = false;
    Child<QPushButton>("post_bt")->click();
    EXPECT_EQ(questions, QStringList{QStringLiteral("zerlin::CommonConfirmDialog")});
    EXPECT_EQ(requests->count(), 0);
    EXPECT_EQ(existing.size(), 0);
}

TEST_F(ExportAudioRoadTest, SelectedRangeIsTheLoopRangeFromZeroEvenWithTheLoopOff) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 120.0F);
    work->AddBeat(0, 4, 4);
    work->set_loop_start(-480);
    work->set_loop_end(1920);
    UseWork(work);
    OpenDialog(QStringLiteral("loop"));
    Choose("cbox1_parent_layout", QStringLiteral("WAV"));
    Child<QRadioButton>("cb1_2_bt")->click();
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForClose());
    const QString target = Path(QStringLiteral("loop.wav"));
    const audio::test::WavInfo info = audio::test::ReadWavInfo(target.toStdString());
    EXPECT_EQ(info.channels, 2);  // stereo unless mono is chosen
    EXPECT_NEAR(FileSeconds(target), 2.0 + FileSeconds(clip), 0.1);
}

// After a long export was cancelled the dialog came back in the screen's top-left corner (0, 0)
// and stayed there. Opened, shown again after the notices, and after the cancel, it sits
// centred over the window it was opened on.
TEST_F(ExportAudioRoadTest, TheDialogStaysCentredOverItsWindowAfterACancelledExport) {
    auto work = FourTracks();
    work->set_loop_start(0);
    work->set_loop_end(600000);  // ten minutes: still running when the cancel comes
    UseWork(work);
    QWidget owner;
    owner.setGeometry(300, 200, 1000, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    dialog = new ExportAudioSettingDialog(*CurrentDocument(), clip, QStringLiteral("pid-52"), kLabel, &owner);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const auto centred = [&] {
        return (dialog->geometry().center() - owner.frameGeometry().center()).manhattanLength() <= 2;
    };
    EXPECT_TRUE(centred()) << "opened";
    auto* field = Child<QLineEdit>("file_name_edit");
    field->setText(QStringLiteral("long"));
    emit field->textEdited(QStringLiteral("long"));
    Child<QPushButton>("file_save_bt")->click();
    Child<QRadioButton>("cb1_2_bt")->click();
    bool cancelled = false;
    QObject guard;
    QObject::connect(
        AudioControl::GetInstance(), &AudioControl::ExportAudioProgress, &guard,
        [&] {
            if (!cancelled && dialog && dialog->progress_dialog() != nullptr) {
                cancelled = true;
                QTest::mousePress(dialog->progress_dialog()->findChild<QLabel*>(QStringLiteral("shut_down_label")),
                                  Qt::LeftButton);
            }
        },
        Qt::QueuedConnection);
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled && !audio::AudioContext::getInstance()->isExporting(); },
                                60000));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->progress_dialog()->isVisible());
    EXPECT_TRUE(centred()) << "at " << dialog->pos().x() << ", " << dialog->pos().y();

    // The picture: the window and the dialog where the screen has them.
    QImage screen(1600, 1100, QImage::Format_ARGB32);
    screen.fill(Qt::black);
    owner.render(&screen, owner.pos());
    dialog->render(&screen, dialog->pos());
    zerlin::test::KeepTestPicture(screen, QStringLiteral("export_dialog_after_cancel.png"));
    EXPECT_EQ(screen.pixelColor(5, 5), QColor(Qt::black)) << "nothing in the corner";
    EXPECT_NE(screen.pixelColor(dialog->geometry().center()), QColor(Qt::black));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("long.mp3"))));
}

// It used to open on mono and call WAV's depths a bit rate.
TEST_F(ExportAudioRoadTest, OpensOnStereoAndCallsTheWavRowItsDepth) {
    UseWork(FourTracks());
    OpenDialog(QStringLiteral("x"));
    EXPECT_TRUE(Child<QRadioButton>("cb3_2_bt")->isChecked());
    EXPECT_EQ(Child<QLabel>("label_8")->text(), QStringLiteral("比特率"));
    Choose("cbox1_parent_layout", QStringLiteral("WAV"));
    EXPECT_EQ(Child<QLabel>("label_8")->text(), QStringLiteral("位深"));
    Choose("cbox1_parent_layout", QStringLiteral("AAC"));
    EXPECT_EQ(Child<QLabel>("label_8")->text(), QStringLiteral("比特率"));
    Child<QRadioButton>("cb3_1_bt")->click();
    EXPECT_EQ(AppConfigCenter::GetInstance()->GetExportSetting()->is_single_track(), 0);
}

TEST_F(ExportAudioRoadTest, RefusedExportsFailWithTheEngineReasonAndSaveNothing) {
    struct Case {
        const char* name;
        bool all_muted;
    };
    // A work without patterns has no time range; a per-track export of muted tracks has no files.
    for (const Case& c : {Case{"no patterns", false}, Case{"all muted", true}}) {
        SCOPED_TRACE(c.name);
        auto work = c.all_muted ? FourTracks() : MakeMillisecondWork();
        for (int i = 0; c.all_muted && i < work->GetTrackCount(); ++i) {
            work->GetTrack(i)->set_mute(true);
        }
        UseWork(work);
        bus->SetSetting("project", "project_export_setting_1", QString());
        OpenDialog(QStringLiteral("x"));
        if (c.all_muted) {
            Child<QRadioButton>("cb2_2_bt")->click();
        }
        Child<QPushButton>("post_bt")->click();
        ASSERT_TRUE(WaitForFailure());
        EXPECT_EQ(ProgressText(), QStringLiteral("导出失败：导出范围内没有可导出的内容"));
        const QList<SensorEvent> events = ExportEvents();
        ASSERT_EQ(events.size(), 1);
        EXPECT_FALSE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
        EXPECT_EQ(events.front().properties.value(QStringLiteral("which_failed_reason")).toString(),
                  QStringLiteral("导出失败：AudioSDK导出返回失败"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(StoredSetting().isEmpty());
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        delete dialog.data();
    }
}

TEST_F(ExportAudioRoadTest, ASecondConfirmAfterARefusalDoesNotSubmitTheLabelAgain) {
    // Whole song of a work without patterns: refused after the submission.
    auto work = MakeMillisecondWork();
    UseWork(work);
    OpenDialog(QStringLiteral("again"));
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForFailure());
    ASSERT_EQ(Submissions(), 1);

    // Now with something to export, and the other notice choice.
    work->AddTrack(SungTrack(QStringLiteral("t")));
    AudioBridge::GetInstance()->AddTrack(work->GetTrack(0), true);
    dialog->progress_dialog()->findChild<QPushButton*>(QStringLiteral("ok_bt"))->click();
    labelled = false;
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(Submissions(), 1);
    const QString target = Path(QStringLiteral("again.mp3"));
    EXPECT_TRUE(HasAigc(target, kLabel));
    EXPECT_NEAR(FileSeconds(target), 1.5, 0.15);
    const QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events.back().properties.value(QStringLiteral("is_successful")).toBool());
    // The failure since the last success is reported with it.
    EXPECT_EQ(events.back().properties.value(QStringLiteral("rendering_failed_times")).toInt(), 1);
}

// The engine wrote the mix over last week's file before the clip went in front: a failed prepend
// left an unlabelled new file where the old one had been. Everything is written beside the
// targets now and moves over them only once it all succeeded.
TEST_F(ExportAudioRoadTest, AFailedPrependEndsTheAttemptAsFailedAndLeavesTheEarlierFile) {
    UseWork(FourTracks());
    clip = QDir(files.path()).filePath(QStringLiteral("missing.mp3"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString target = Path(QStringLiteral("noclip.mp3"));
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("last week's mix");
    earlier.close();
    OpenDialog(QStringLiteral("noclip"));
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForFailure());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("last week's mix"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("noclip.mp3")}) << "nothing temporary";
    const QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_TRUE(events.front().properties.value(QStringLiteral("which_failed_reason")).toString().contains(
        QStringLiteral("音频标识")));
    EXPECT_TRUE(StoredSetting().isEmpty());
    // "取消" still stores the choices.
    Child<QPushButton>("cancel_bt")->click();
    EXPECT_FALSE(StoredSetting().isEmpty());
}

TEST_F(ExportAudioRoadTest, AFailedTagWriteFailsTheAttemptAndTheNextOneCountsBothRenderings) {
    auto work = MakeMillisecondWork();
    work->AddTrack(SungTrack(QStringLiteral("t")));
    UseWork(work);
    labelled = false;
    OpenDialog(QStringLiteral("tagless"));
    Choose("cbox1_parent_layout", QStringLiteral("WAV"));
    const QString target = Path(QStringLiteral("tagless.wav"));
    // Once the engine has closed the file (written beside the target), something else puts a
    // folder in its place: no tag can go in.
    std::atomic<bool> spoil{true};
    QObject guard;
    QObject::connect(AudioControl::GetInstance(), &AudioControl::ExportAudioEnd, &guard, [&] {
        if (!spoil) {
            return;
        }
        for (const QString& name : QDir(out).entryList(QDir::Files)) {
            QFile::remove(QDir(out).filePath(name));
            QDir().mkpath(QDir(out).filePath(name));
        }
    }, Qt::DirectConnection);
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForFailure());
    QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_EQ(events.front().properties.value(QStringLiteral("which_failed_reason")).toString(),
              QStringLiteral("导出失败：AIGC元数据写入失败"));
    EXPECT_EQ(events.front().properties.value(QStringLiteral("rendering_times")).toInt(), 1);
    EXPECT_TRUE(StoredSetting().isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    // Nothing of the attempt reached the target.
    EXPECT_FALSE(QFileInfo::exists(target));
    // A second attempt with new notes to sing renders again; its success reports both renderings.
    spoil = false;
    for (const QString& name : QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ASSERT_TRUE(QDir(QDir(out).filePath(name)).removeRecursively());
    }
    work->AddTrack(SungTrack(QStringLiteral("t2"), 67));
    AudioBridge::GetInstance()->AddTrack(work->GetTrack(1), true);
    CurrentDocument()->Tell({ModelNotice::What::kEditedOffHistory, work->GetTrack(1)});  // as a track synced in
    dialog->progress_dialog()->findChild<QPushButton*>(QStringLiteral("ok_bt"))->click();
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(WaitForClose());
    EXPECT_TRUE(HasAigc(target, kLabel));
    events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_EQ(events.front().properties.value(QStringLiteral("rendering_times")).toInt(), 2);
    EXPECT_EQ(events.front().properties.value(QStringLiteral("rendering_failed_times")).toInt(), 1);
    EXPECT_FALSE(StoredSetting().isEmpty());
}

TEST_F(ExportAudioRoadTest, CancelBeforeTheLabelAnswerStopsTheAttempt) {
    UseWork(FourTracks());
    // The label answer is held back until after the cancel.
    HttpScript slow;
    slow.status = 200;
    slow.body = "late";
    slow.delay_ms = 1500;
    rest.Server().SetScript("/tag/submit", slow);
    OpenDialog(QStringLiteral("cancelled"));
    Child<QPushButton>("post_bt")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !rest.Server().RequestsOf("/tag/submit").isEmpty(); }, 60000));
    ExportAudioProgressDialog* progress = dialog->progress_dialog();
    QTest::mousePress(progress->findChild<QLabel*>(QStringLiteral("shut_down_label")), Qt::LeftButton);
    EXPECT_FALSE(progress->isVisible());
    ASSERT_GE(requests->count(), 1);
    const auto interrupt = requests->last().at(0).value<WorkRenderingRequestEvent>();
    EXPECT_EQ(interrupt.type(), Request::kInterrupt);
    EXPECT_EQ(interrupt.params().value(Request::kErrorCode).toInt(), 1);

    zerlin::testing::AnswerSpy answered(&ModelProvider::SnRepSubmitAiTagInfoSuccessByNet);
    ASSERT_TRUE(answered.Wait());
    QTest::qWait(300);
    EXPECT_FALSE(audio::AudioContext::getInstance()->isExporting());
    EXPECT_FALSE(QDir(out).exists() && !QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(ExportEvents().isEmpty());
    // The next attempt shows the window again.
    progress->SetState(0);
    EXPECT_TRUE(progress->isVisible());
}

}  // namespace
}  // namespace zerlin::test
