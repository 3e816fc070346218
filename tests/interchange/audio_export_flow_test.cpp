// The audio export run without its dialog: the rendering side and the label service answer
// through the bus as scripted, the real engine exports on the null device.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ai/engine/score_test_support.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/context/audio_context.h"
#include "audio/sdk/audio_sdk.h"
#include "center/app_config_center.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/rendering/work_rendering_request_event.h"
#include "support/export_test_works.h"
#include "interchange/audio_export_flow.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

using Answer = WorkRenderingResponseEvent;

const QString kFlowLabel = QStringLiteral(R"({"Label":"1","ContentProducer":"zerlin","ProduceID":"pid-7"})");

// An unreadable file gives an empty array. The tests compare the result with text that is not
// empty, so a vanished file fails them too.
QByteArray FlowRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own engine, bus and settings: SetUp brings the singletons up and TearDown
// destroys them. A test sets the scripted answers in the fields, starts the flow, lets the event
// loop run, then checks the recorded stages, failure text, submissions and files.
class AudioExportFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be in the environment before InitAudioSdk runs, so that the engine comes up
        // without a sound card.
        setenv(audio::AudioContext::kNullDeviceSetting, "null", 1);
        bus->InitLocalProvider();  // the settings
        ASSERT_TRUE(AudioBridge::GetInstance()->InitAudioSdk());
        AudioControl::GetInstance();
        // Starts from default export settings, a blank stored setting and no staged events, so
        // that StoredSetting and ExportEvents show only what the test itself caused.
        AppConfigCenter::GetInstance()->SetExportSetting(ExportAudioSetting());
        bus->SetSetting("project", "project_export_setting_1", QString());
        SensorCenter::GetInstance()->TakeStagedEvents();
        clip = QDir(files.path()).filePath(QStringLiteral("ai_tag.mp3"));
        // A path into the Qt resources can be opened only through Qt, so the clip is copied out to
        // an ordinary file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/extra/ai_tag_audio"), clip));
        // Only the path is set here; the folder is not created. Unless a test calls
        // WriteEarlierMix, an export has to make it.
        out = QDir(files.path()).filePath(QStringLiteral("导出"));
        setting().set_save_path(out);
        setting().set_name(QStringLiteral("歌"));

        // The rendering side and the label service, answering the export's requests as scripted.
        QObject::connect(bus, &ModelProvider::SnReqRenderingByWorkRendering, &answers,
                         [this](const WorkRenderingRequestEvent& request) {
                             // Other rendering requests, such as ones for plain playback, are
                             // neither answered nor counted. The connection is queued, so the
                             // answer comes from the event loop after the request has returned, as
                             // a remote one would.
                             if (request.type() == WorkRenderingRequestEvent::kSinging &&
                                 request.params().contains(WorkRenderingRequestEvent::kExportAudio)) {
                                 ++export_renderings;
                                 emit bus->SnRepRenderingByWorkRendering(Answer(rendering_answer));
                             }
                         }, Qt::QueuedConnection);
        QObject::connect(bus, &ModelProvider::SnReqSubmitAiTagInfo, &answers,
                         [this](const QString& id, bool visible, const QString& lyrics, bool audio) {
                             // Recorded before the outcome is chosen, so a refused submission is
                             // listed too. The values keep the signal's order: id, visible,
                             // lyrics, audio.
                             submissions.append(QVariantList{id, visible, lyrics, audio});
                             if (submit_ok) {
                                 emit bus->SnRepSubmitAiTagInfoSuccessByNet(QStringLiteral("ok"), audio);
                             } else {
                                 emit bus->SnRepSubmitAiTagInfoFailByNet(QStringLiteral("timeout"), audio);
                             }
                         }, Qt::QueuedConnection);
        NewFlow();
    }

    // The order matters: the flow goes first so that it hears nothing of the teardown, and a
    // running export is cancelled before the engine is released. The bus goes last, because the
    // release signal is sent through it and its provider threads must have ended before it is
    // destroyed.
    void TearDown() override {
        flow.reset();
        audio::sdk::cancelExport();
        UserWorkCenter::GetInstance()->SetCurrentWork(-1, nullptr);
        AudioBridge::GetInstance()->ReleaseAudioSdk();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<AudioBridge>::DestroyInstance();
        AppConfigCenter::GetInstance()->SetExportSetting(ExportAudioSetting());
        emit bus->SnRelease();
        bus->WaitForProviderThreads();
        Singleton<ModelProvider>::DestroyInstance();
    }

    // A reference to the settings object the flow is built on, so a test can change a choice after
    // the flow exists and still see it in Targets and Request.
    static ExportAudioSetting& setting() { return *AppConfigCenter::GetInstance()->GetExportSetting(); }

    /// A flow as a new export dialog makes it, on the document the engine and rendering follow,
    /// its signals recorded.
    void NewFlow() {
        // The callback reads the cancelled field each time it is asked, so a test can flip it
        // without making a new flow.
        flow = std::make_unique<AudioExportFlow>(*UserWorkCenter::GetInstance()->CurrentDocument(), setting(), clip,
                                                 QStringLiteral("pid-7"), kFlowLabel, [this] { return cancelled; });
        // Without this reset, the failure text of an earlier attempt would make the next
        // WaitForOutcome return at once.
        stages.clear();
        failure.clear();
        succeeded = false;
        // These connections have no receiver object, so they last exactly as long as the flow that
        // sends the signals; replacing the flow drops them.
        QObject::connect(flow.get(), &AudioExportFlow::StageChanged, [this](int stage) { stages.append(stage); });
        QObject::connect(flow.get(), &AudioExportFlow::AttemptFailed,
                         [this](const QString& reason) { failure = reason; });
        QObject::connect(flow.get(), &AudioExportFlow::Succeeded, [this] { succeeded = true; });
    }

    // The work is made current first, then each of its tracks is added to the engine. Targets
    // later names a track's file by the engine id of that track.
    void UseWork(const std::shared_ptr<Work>& work) {
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            AudioBridge::GetInstance()->AddTrack(work->GetTrack(i), true);
        }
    }

    // Keeps the event loop running while it waits, which the queued answers need. A cancelled or
    // abandoned attempt sets neither field, so a test of those has to wait for something else.
    bool WaitForOutcome() {
        return QTest::qWaitFor([this] { return succeeded || !failure.isEmpty(); }, 60000);
    }
    QString Path(const QString& name) const { return out + QDir::separator() + name; }
    /// An earlier export's "歌.mp3" holding "last week's mix"; empty when it could not be written.
    QString WriteEarlierMix() const {
        const QString target = Path(QStringLiteral("歌.mp3"));
        QFile earlier(target);
        const QByteArray mix("last week's mix");
        return QDir().mkpath(out) && earlier.open(QIODevice::WriteOnly) && earlier.write(mix) == mix.size() ? target
                                                                                                             : QString();
    }
    // QDir sorts by name unless told otherwise, so the list can be compared with a fixed order.
    QStringList Files() const { return QDir(out).entryList(QDir::Files); }
    // Taking the events also empties the stage: each call returns only what came since the last
    // one, and events with other names are dropped.
    QList<SensorEvent> ExportEvents() {
        QList<SensorEvent> events;
        for (const SensorEvent& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
            if (event.name == QStringLiteral("export_file")) {
                events.append(event);
            }
        }
        return events;
    }
    QString StoredSetting() const { return bus->GetSettingString("project", "project_export_setting_1", QString()); }

    // Members are built in the order they are declared, so the data root is in place before the
    // bus below is first fetched.
    zerlin::testing::ScopedDataRoot root;
    QTemporaryDir files;
    ModelProvider* bus = ModelProvider::GetInstance();
    QObject answers;
    QString clip;
    QString out;
    // The scripted answers are read when a request is handled, not when the flow is made; changing
    // them before Start is enough.
    int rendering_answer = Answer::kSingingIdle;
    bool submit_ok = true;
    bool cancelled = false;
    int export_renderings = 0;
    QList<QVariantList> submissions;

    std::unique_ptr<AudioExportFlow> flow;
    QList<int> stages;
    QString failure;
    bool succeeded = false;
};

TEST_F(AudioExportFlowTest, LabelledPerTrackRunWritesEachUnmutedTrackWithClipAndLabel) {
    UseWork(ExportFourTracks(QStringLiteral("singer")));
    setting().set_is_sub_track(1);
    flow->Start(true);
    ASSERT_TRUE(WaitForOutcome());
    ASSERT_TRUE(succeeded) << failure.toStdString();
    // Stage 0 is reported before the rendering has answered and stage 1 once the engine exports; 3
    // comes last on success.
    EXPECT_EQ(stages, (QList<int>{0, 1, 3}));

    // Track positions name the files: the muted second track leaves a gap.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("#1_歌_主唱.mp3"), QStringLiteral("#3_歌_a_b.mp3"),
                                    QStringLiteral("#4_歌_d.mp3")}));
    const double clip_seconds = FileSeconds(clip);
    // Gives the length check below its force. A file without the clip would last about 1.5
    // seconds, more than 0.2 away from the expected length and so outside the tolerance of 0.15.
    ASSERT_GT(clip_seconds, 0.2);
    for (const QString& name : Files()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(AigcOf(Path(name)), kFlowLabel);
        EXPECT_NEAR(FileSeconds(Path(name)), 1.5 + clip_seconds, 0.15);  // to the last note, clip in front
    }
    ASSERT_EQ(flow->output_paths().size(), 3U);

    // One submission covers the whole run, although three files are written.
    ASSERT_EQ(submissions.size(), 1);
    EXPECT_EQ(submissions.front().at(0).toString(), QStringLiteral("pid-7"));
    EXPECT_TRUE(submissions.front().at(1).toBool());
    EXPECT_TRUE(submissions.front().at(2).toString().contains(QStringLiteral("la=")));
    EXPECT_TRUE(submissions.front().at(3).toBool());

    const QList<SensorEvent> events = ExportEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
    EXPECT_EQ(events.front().properties.value(QStringLiteral("which_way_export")).toString(), QStringLiteral("MP3"));
    EXPECT_FALSE(StoredSetting().isEmpty());
}

TEST_F(AudioExportFlowTest, FailedAttemptsNameTheirReasonAndLeaveTheEarlierFile) {
    // The user and the event log get different texts for the same failure: shown is the one from
    // AttemptFailed, reported the one in the export_file event.
    struct Case {
        const char* name;
        int rendering_answer;
        bool submit_ok;
        bool patterns;
        QString shown;
        QString reported;
    };
    // Each row breaks a later step than the one before: the rendering, then the label submission,
    // then the engine's export.
    const Case cases[] = {
        {"synthesis failed", Answer::kFailed, true, true, QStringLiteral("歌声合成失败，请检查网络后重试"),
         QStringLiteral("导出失败：AI合成失败")},
        {"label not submitted", Answer::kSingingIdle, false, true, QStringLiteral("导出信息提交失败，请关闭后重新打开"),
         QStringLiteral("导出信息提交失败，页面停留超时，请关闭后重新打开")},
        // A work without patterns has no time range: the engine refuses it.
        {"nothing to export", Answer::kSingingIdle, true, false, QStringLiteral("导出范围内没有可导出的内容"),
         QStringLiteral("导出失败：AudioSDK导出返回失败")},
    };
    // Has the name the export is about to use, so a failed attempt that had already opened or
    // removed its target would be caught.
    const QString target = WriteEarlierMix();
    ASSERT_FALSE(target.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto work = MakeMillisecondWork();
        if (c.patterns) {
            work->AddTrack(ExportSungTrack(QStringLiteral("t"), QStringLiteral("singer")));
        }
        UseWork(work);
        // Keeps the failure count checked below at 1 for each row; without the reset it would
        // carry over from row to row.
        setting().ResetCounters();
        rendering_answer = c.rendering_answer;
        submit_ok = c.submit_ok;
        NewFlow();
        flow->Start(true);
        ASSERT_TRUE(WaitForOutcome());
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(failure, c.shown);
        // Also holds for the row the engine refuses: stage 1 is reported only for an export that
        // has really started.
        EXPECT_EQ(stages, QList<int>{0});
        EXPECT_EQ(FlowRead(target), QByteArray("last week's mix"));
        EXPECT_EQ(Files(), QStringList{QStringLiteral("歌.mp3")});
        const QList<SensorEvent> events = ExportEvents();
        ASSERT_EQ(events.size(), 1);
        EXPECT_FALSE(events.front().properties.value(QStringLiteral("is_successful")).toBool());
        EXPECT_EQ(events.front().properties.value(QStringLiteral("which_failed_reason")).toString(), c.reported);
        // The counter goes up for all three kinds of failure, not just for a failed rendering.
        EXPECT_EQ(setting().rendering_failed_times(), 1);
        EXPECT_TRUE(StoredSetting().isEmpty());
    }
}

// An export replaced a file its owner had made read-only, where a save refuses it: refused now
// before the engine runs, the file as it was.
TEST_F(AudioExportFlowTest, AReadOnlyTargetIsRefusedAndLeftAsItWas) {
    const QString target = WriteEarlierMix();
    ASSERT_FALSE(target.isEmpty());
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto work = MakeMillisecondWork();
    work->AddTrack(ExportSungTrack(QStringLiteral("t"), QStringLiteral("singer")));
    UseWork(work);
    flow->Start(true);
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(failure, QStringLiteral("文件“歌.mp3”为只读，未覆盖，请换个名称或位置导出~"));
    EXPECT_EQ(stages, QList<int>{0});
    EXPECT_FALSE(audio::AudioContext::getInstance()->isExporting());
    EXPECT_EQ(FlowRead(target), QByteArray("last week's mix"));
    // The write bit has to be still missing, so a refusal that first made the file writable would
    // fail here.
    EXPECT_EQ(QFile::permissions(target) & QFile::WriteOwner, QFileDevice::Permissions());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("歌.mp3")});
    EXPECT_TRUE(StoredSetting().isEmpty());
}

TEST_F(AudioExportFlowTest, CancelledOrAbandonedAttemptsWriteAndReportNothing) {
    UseWork(ExportFourTracks(QStringLiteral("singer")));
    // "取消" before the rendering answered: no label submission, no engine export.
    cancelled = true;
    flow->Start(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return export_renderings == 1; }, 10000));
    // That nothing happens cannot be waited for, so the loop runs 200 ms more to give a wrong
    // follow-up time to appear.
    QTest::qWait(200);
    EXPECT_TRUE(submissions.isEmpty());
    EXPECT_EQ(stages, QList<int>{0});
    EXPECT_FALSE(audio::AudioContext::getInstance()->isExporting());

    // The dialog closed while the engine exports: the export runs out, nothing is written.
    cancelled = false;
    int ended = 0;  // counted on this thread, after the flow has heard the end
    QObject watch;
    QObject::connect(AudioControl::GetInstance(), &AudioControl::ExportAudioEnd, &watch, [&ended] { ++ended; },
                     Qt::QueuedConnection);
    // Connected after the recording slot from NewFlow, and slots run in the order they were
    // connected, so stage 1 is already noted when the flow is abandoned.
    QObject::connect(flow.get(), &AudioExportFlow::StageChanged, [this](int stage) {
        if (stage == 1) {
            flow->Abandon();
        }
    });
    flow->Start(false);
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended > 0; }, 60000));
    // The first 0 belongs to the cancelled attempt. The same flow was started again without
    // NewFlow, so its 0 and 1 follow in the same list, and no 3 comes after the abandonment.
    EXPECT_EQ(stages, (QList<int>{0, 0, 1}));
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_TRUE(ExportEvents().isEmpty());
    EXPECT_TRUE(StoredSetting().isEmpty());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("歌.mp3"))));
}

TEST_F(AudioExportFlowTest, TargetsAndRequestFollowTheChoices) {
    const std::shared_ptr<Work> work = ExportFourTracks(QStringLiteral("singer"));
    UseWork(work);
    struct Case {
        int format;
        int quality;
        int sample;
        int single;
        QStringList names;
        QList<int> tracks;  // the track behind each file; none for the mix
        ExportFormat expected_format;
        int bits;
        int rate;
        double bytes_per_second;  // per file
    };
    // For MP3 and AAC, bits is a rate per second: 192000 / 8 gives 24000 bytes a second. For WAV
    // it is the size of one sample: 24 bits are 3 bytes, times 2 channels and 48000 samples gives
    // 288000 bytes a second for each file.
    const Case cases[] = {
        {0, 0, 0, 0, {QStringLiteral("歌.mp3")}, {}, ExportFormat::kMp3, 192000, 44100, 24000},
        {1, 1, 1, 1, {QStringLiteral("歌.m4a")}, {}, ExportFormat::kAac, 192000, 48000, 24000},
        {2, 1, 1, 1,
         {QStringLiteral("#1_歌_主唱.wav"), QStringLiteral("#3_歌_a_b.wav"), QStringLiteral("#4_歌_d.wav")},
         {0, 2, 3}, ExportFormat::kWav, 24, 48000, 48000 * 2 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        setting().set_format_index(c.format);
        setting().set_quality_index(c.quality);
        setting().set_sample(c.sample);
        setting().set_is_single_track(c.single);
        setting().set_is_sub_track(c.tracks.isEmpty() ? 0 : 1);
        // The flow was made in SetUp, before any of these choices, so this also shows that it
        // reads the settings at the time of the call.
        const std::vector<AudioExportFlow::Target> targets = flow->Targets();
        ASSERT_EQ(targets.size(), static_cast<size_t>(c.names.size()));
        for (qsizetype i = 0; i < c.names.size(); ++i) {
            const AudioExportFlow::Target& target = targets[static_cast<size_t>(i)];
            EXPECT_EQ(target.path, Path(c.names.at(i)));
            // The mix comes from the master node, a track's file from that track.
            EXPECT_EQ(target.engine_id, c.tracks.isEmpty() ? AudioBridge::GetInstance()->GetMasterNodeId()
                                                           : work->GetTrack(c.tracks.at(i))->engine_track_id());
        }

        const ExportRequest request = flow->Request(targets);
        ASSERT_EQ(request.engine_ids.size(), targets.size());
        EXPECT_EQ(request.paths.back(), targets.back().path.toStdString());
        EXPECT_EQ(request.format, c.expected_format);
        EXPECT_EQ(request.bits, c.bits);
        EXPECT_EQ(request.sample_rate, c.rate);
        // The choice is an index: 0 stands for one channel, 1 for two.
        EXPECT_EQ(request.channels, c.single + 1);
        EXPECT_EQ(request.metadata.at("ProduceID"), "pid-7");
        // The whole song: from its start to the last note and the reverb's tail.
        EXPECT_EQ(request.start_seconds, 0.0);
        ASSERT_GT(request.duration_seconds, 1.4);
        // The estimate covers all files together. For a song of 2 seconds the single MP3 comes to
        // 2 * 24000 * 1 = 48000 bytes, the three WAV files to 2 * 288000 * 3 = 1728000.
        EXPECT_EQ(request.EstimatedBytes(), static_cast<qint64>(request.duration_seconds * c.bytes_per_second *
                                                                 static_cast<double>(targets.size())));
    }
}

// A work never saved (a new one, an opened example) used to give an empty name: the confirm then
// refused with "路径或文件名不能为空哦" until the user typed one.
TEST_F(AudioExportFlowTest, DefaultNameIsTheWorkFileElseTheUntitledName) {
    struct Case {
        const char* name;
        bool open_work;
        QString path;
        QString expected;
    };
    // Only the last suffix is cut from the saved name, so a dot inside the name survives. A work
    // without a path and no work at all lead to the same fallback.
    const Case cases[] = {
        {"saved", true, QStringLiteral("/songs/晨光.v2.zrlp3"), QStringLiteral("晨光.v2")},
        {"never saved", true, QString(), QStringLiteral("未命名工程")},
        {"no work open", false, QString(), QStringLiteral("未命名工程")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Work> work;
        if (c.open_work) {
            work = MakeMillisecondWork();
            work->set_project_file_path(c.path);
        }
        // DefaultName is static and looks at the current work, so no flow is needed here. An id of
        // -1 with a null work is how TearDown closes a work too.
        UserWorkCenter::GetInstance()->SetCurrentWork(c.open_work ? 5 : -1, work);
        EXPECT_EQ(AudioExportFlow::DefaultName(), c.expected);
    }
}

// What a failed export tells the user about the folder it wrote into.
TEST(ExportWriteProblem, NamesTheReasonTheFilesCouldNotBeWritten) {
    QTemporaryDir root;
    const QDir dir(root.path());
    // A plain file standing where a parent folder is needed: no folder can be made beneath it,
    // whatever rights the test runs with.
    QFile file(dir.filePath(QStringLiteral("a_file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder with the name of the target cannot be opened as a file even by an administrator,
    // which a read-only file would not guarantee.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("held.wav")));  // a target no one can open for writing
    const std::string fine = dir.filePath(QStringLiteral("new.wav")).toStdString();
    const std::string held = dir.filePath(QStringLiteral("held.wav")).toStdString();
    const QString under_a_file = dir.filePath(QStringLiteral("a_file/导出"));
    struct Case {
        const char* name;
        QString folder;
        std::vector<std::string> paths;
        qint64 needed;
        QString expected;
    };
    // Half the largest 64-bit value is about 4.6 exabytes, far more than a disk has free. In the
    // last row the first path is writable and the second is not, so the message must name the one
    // that failed.
    const Case cases[] = {
        {"all writable", root.path(), {fine}, 1024, QString()},
        {"no folder", under_a_file, {fine}, 0, QStringLiteral("无法创建导出文件夹“%1”").arg(under_a_file)},
        {"disk too small", root.path(), {fine}, std::numeric_limits<qint64>::max() / 2,
         QStringLiteral("磁盘空间不足")},
        {"target held", root.path(), {fine, held}, 0, QStringLiteral("文件“held.wav”正被其他程序使用或为只读")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioExportFlow::WriteProblem(c.folder, c.paths, c.needed), c.expected) << c.name;
    }
    // The probe leaves nothing behind.
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

}  // namespace
}  // namespace zerlin::test
