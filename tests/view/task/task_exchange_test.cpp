// Cloud task rows, list and spinner driven through the real bus and network provider (on its
// thread) against the loopback fake of the task service; the result JSON is read on the pool.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <utility>
#include <vector>

#include "app/services/track_module_service.h"
#include "center/log_center.h"
#include "center/sensor_center.h"
#include "fakes/fake_rest_service.h"
#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/network_provider.h"
#include "interchange/smf/smf_file.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "view/task/task_item.h"
#include "view/task/task_layout.h"
#include "view/task/task_loading.h"
#include "view/task/task_model.h"
#include "view/widget/zl_toast.h"
#include "support/model_bus.h"
#include "util/worker_pool.h"

namespace {

using zerlin::HttpScript;
using zerlin::ModelProvider;
using zerlin::SensorCenter;
using zerlin::TaskItem;
using zerlin::TaskLayout;
using zerlin::TaskLoading;
using zerlin::TaskModel;
using zerlin::TrackModuleService;
using zerlin::ZLToast;


// The body may stay empty for answers judged by their HTTP status alone, such as Script(429).
HttpScript Script(int status, const QByteArray& body = {}) {
    HttpScript script;
    script.status = status;
    script.body = body;
    return script;
}

QByteArray Json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// This status is the one inside the JSON, separate from the HTTP status: Script(200,
// StatusJson(404)) is a successful reply saying that the file is not known. An empty message
// leaves the key out.
QByteArray StatusJson(int status, const QJsonObject& message = {}) {
    QJsonObject object{{QStringLiteral("status"), status}};
    if (!message.isEmpty()) {
        object.insert(QStringLiteral("message"), message);
    }
    return Json(object);
}

/// A short melody written by our own SMF kit.
QByteArray SmallMidi() {
    namespace smf = zerlin::smf;
    // Format 0 keeps everything in one track, and 500000 microseconds per quarter note is 120
    // beats a minute.
    smf::File file;
    file.format = 0;
    file.tracks.push_back({smf::TempoEvent(0, 500000), smf::NoteOnEvent(0, 0, 60, 100), smf::NoteOffEvent(480, 0, 60),
                           smf::NoteOnEvent(480, 0, 64, 100), smf::NoteOffEvent(960, 0, 64)});
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(smf::WriteSmf(file, &bytes));
    // QByteArray copies the bytes here, so the result does not depend on the local vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

/// Every text the toast puts on screen, in order, with the type each was shown with. A text that has been shown and has left by the
/// time the test looks (the first one leaves after its display time, which a slow run outlasts)
/// is still seen. Each text the toast displays on its own makes it visible again.
class ToastLog final : public QObject {
public:
    // Installed on the application, the filter sees the events of widgets it was never told about,
    // so it also catches a ZLToast created after the log.
    ToastLog() { QCoreApplication::instance()->installEventFilter(this); }
    ~ToastLog() override { QCoreApplication::instance()->removeEventFilter(this); }

    /// The texts shown so far, then those still waiting; the toast starts afresh afterwards.
    QStringList Drain() {
        ZLToast* toast = ZLToast::GetInstance();
        // Brings up each waiting text and logs it once. If the toast becomes visible, the event
        // filter logs the text and shown_ grows; if it was visible already, no show event comes,
        // shown_ keeps its size and Seen is called here.
        while (toast->PendingCount() > 0) {
            const qsizetype seen = shown_.size();
            toast->ShowNextQueued();
            if (shown_.size() == seen) {  // shown over the visible one: no show event
                Seen(*toast);
            }
        }
        zerlin::Singleton<ZLToast>::DestroyInstance();
        // Empties the list for the next call but leaves types_ alone, so TypeOf still answers
        // after a drain.
        return std::exchange(shown_, {});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (const auto* toast = qobject_cast<ZLToast*>(watched)) {
                Seen(*toast);
            }
        }
        // Returning false lets the event go on to its receiver; the log just watches.
        return false;
    }

public:
    /// The type the text was last shown with; -1 when it never was.
    int TypeOf(const QString& text) const { return types_.value(text, -1); }

private:
    void Seen(const ZLToast& toast) {
        shown_ << toast.CurrentText();
        types_.insert(toast.CurrentText(), toast.CurrentType());
    }

    QStringList shown_;
    QHash<QString, int> types_;
};

struct A2MHandOver {
    QString path;
    // Null and empty are different results: the flags stay true and the vectors stay empty unless
    // a non-null array arrives.
    bool pitch_null = true;
    bool consonant_null = true;
    std::vector<float> pitch;
    std::vector<float> consonant;
};

// One fake and one network provider for the whole suite: a provider started again in the same
// process may still see the last one's connections.
class TaskExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters: the data root comes before the settings kept in it, and the fake is
        // started before its base address is stored, which in turn has to happen before the
        // network provider starts.
        root_ = new zerlin::testing::ScopedDataRoot;
        fake_ = new zerlin::testing::FakeRestService;
        ASSERT_TRUE(fake_->Start());
        Bus()->InitLocalProvider();
        Bus()->SetSetting(zerlin::NetworkProvider::kSettingsGroup, zerlin::NetworkProvider::kRestBaseKey,
                          fake_->BaseUrl());
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqCheckTaskStatus(QString, bool, QString, QString))));
    }
    static void TearDownTestSuite() {
        // Taken down in reverse: pool work ends first, then the providers and their singleton go,
        // and the fake and the data root are deleted last because the others use them.
        zerlin::WaitForPools();
        zerlin::testing::ReleaseProviders();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
        delete fake_;
        fake_ = nullptr;
        delete root_;
        root_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(fake_, nullptr);
        zerlin::LogCenter::GetInstance()->SetTaskServiceAddress(fake_->BaseUrl() + QStringLiteral("/utils/"));
        // Whatever an earlier test left standing: "not known yet".
        fake_->Server().SetScript("/utils/", Script(200, StatusJson(404)));
        // The fake is shared by the suite and keeps the requests of earlier tests, so RequestsOf
        // starts looking at this index.
        first_request_ = int(fake_->Server().Requests().size());
        // 20 ms keeps the waiting tests short; TearDown sets 15000 again.
        TaskItem::SetPollIntervalMs(20);
        // Discards events staged before this test, so that TaskResults counts its own alone.
        SensorCenter::GetInstance()->TakeStagedEvents();
        auto* tracks = TrackModuleService::GetInstance();
        // The service is a singleton that can outlive the test, so context_ is named as the
        // receiver: it is a member, and the connections end with it, before a lambda could run on
        // a destroyed fixture.
        QObject::connect(tracks, &TrackModuleService::SnWaveSplit, &context_,
                         [this](const QString& path) { split_paths_ << path; });
        QObject::connect(tracks, &TrackModuleService::SnA2MTask, &context_,
                         [this](QString path, const float* pitch, int pitch_count, const float* consonant,
                                int consonant_count, std::shared_ptr<zerlin::AudioPattern>) {
                             A2MHandOver got;
                             got.path = path;
                             got.pitch_null = pitch == nullptr;
                             got.consonant_null = consonant == nullptr;
                             if (pitch != nullptr) {
                                 // The arrays come as pointer and count, so the values are copied
                                 // for checks made after the signal has returned.
                                 got.pitch.assign(pitch, pitch + pitch_count);
                             }
                             if (consonant != nullptr) {
                                 got.consonant.assign(consonant, consonant + consonant_count);
                             }
                             a2m_.push_back(got);
                         });
        // The window owns the spinner, so resetting window_ in TearDown deletes loading_ as well.
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        loading_ = new TaskLoading(window_.get());
        loading_->hide();  // as the main window does
    }

    void TearDown() override {
        // The widgets go first, then their pending deletions, then the pool work, so what arrives
        // during the wait below finds no row of this test.
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        zerlin::WaitForPools();
        QTest::qWait(100);  // late answers of this test land here, not in the next one
        // The address and the poll interval do not belong to the fixture and would carry over into
        // later tests, so both are put back.
        zerlin::LogCenter::GetInstance()->SetTaskServiceAddress(QString());
        TaskItem::SetPollIntervalMs(15000);
        zerlin::Singleton<ZLToast>::DestroyInstance();
        SensorCenter::GetInstance()->TakeStagedEvents();
    }

    QString WriteSource(const QString& name, const QByteArray& bytes) {
        const QString path = sources_.filePath(name);
        // The file closes when it leaves scope, so the bytes are on disk before the caller hashes
        // them. An existing file of that name is emptied on opening.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Folder, format and name stay empty for this task type. The default of 59 seconds gives a
    // retry limit of 4.
    std::shared_ptr<TaskModel> A2M(const QString& path, bool apply, float seconds = 59.0f) {
        auto task = std::make_shared<TaskModel>(QStringLiteral("wav2midi"), path, QString(), QString(), QString(),
                                                apply, nullptr);
        task->SetDuration(seconds);
        return task;
    }
    // With an empty name the result files take the base name of the source.
    std::shared_ptr<TaskModel> Split(const QString& path, const QString& folder, const QString& format,
                                     const QString& name = {}) {
        auto task = std::make_shared<TaskModel>(QStringLiteral("wavsplit"), path, folder, format, name, true, nullptr);
        task->SetDuration(30.0f);
        return task;
    }
    TaskLayout* List() const { return loading_->Layout(); }
    // Index 0 is the oldest row; an index past the end gives null, which a test can assert on.
    TaskItem* Row(int index = 0) const { return List()->Items().value(index); }
    QString Text(TaskItem* row, const char* name) const {
        auto* label = row->findChild<QLabel*>(QLatin1String(name));
        // A missing label gives a text that fails the comparison instead of a null pointer to
        // follow.
        return label != nullptr ? label->text() : QStringLiteral("<none>");
    }
    // Taking the events also clears them, so a second call reports what came in between. Events of
    // other names are dropped on the way.
    QList<QVariantMap> TaskResults() {
        QList<QVariantMap> results;
        for (const auto& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
            if (event.name == QLatin1String("task_result")) {
                results << event.properties;
            }
        }
        return results;
    }
    bool WaitGone() {
        // A row leaves when its task succeeds, is over the quota or is closed. A failed row stays,
        // so an unexpected failure shows up here as a timeout after 10 seconds.
        return QTest::qWaitFor([this] { return List()->Items().isEmpty(); }, 10000);
    }
    bool WaitFailed(TaskItem* row) {
        // The row is still listed after a failure, so the pointer stays usable after the wait.
        return QTest::qWaitFor([row] { return !row->IsRunning(); }, 10000);
    }
    /// This test's requests of `path`.
    QList<zerlin::RecordedHttpRequest> RequestsOf(const QByteArray& path) const {
        QList<zerlin::RecordedHttpRequest> found;
        const auto all = fake_->Server().Requests();
        for (int i = first_request_; i < all.size(); ++i) {
            if (all.at(i).path == path) {
                found.append(all.at(i));
            }
        }
        return found;
    }
    int Requests(const char* method, const QByteArray& path = "/utils/") const {
        int count = 0;
        for (const auto& request : RequestsOf(path)) {
            count += request.method == method ? 1 : 0;
        }
        return count;
    }
    /// Answers the next status checks and uploads of "/utils/" in order.
    void Queue(const QList<HttpScript>& scripts) {
        for (const HttpScript& script : scripts) {
            // Queued answers are used before the standing one given to SetScript. Checks and
            // uploads share this path, so the scripts must be in the order in which the task sends
            // its requests.
            fake_->Server().ScriptNext("/utils/", script);
        }
    }
    QString Url(const char* path) const { return fake_->BaseUrl() + QLatin1String(path); }
    QStringList DrainToasts() { return toasts_.Drain(); }

    static zerlin::testing::ScopedDataRoot* root_;
    static zerlin::testing::FakeRestService* fake_;
    int first_request_ = 0;
    QTemporaryDir sources_;
    QObject context_;
    QStringList split_paths_;
    std::vector<A2MHandOver> a2m_;
    std::unique_ptr<QWidget> window_;
    TaskLoading* loading_ = nullptr;
    ToastLog toasts_;
};

zerlin::testing::ScopedDataRoot* TaskExchangeTest::root_ = nullptr;
zerlin::testing::FakeRestService* TaskExchangeTest::fake_ = nullptr;

// ---------------------------------------------------------------------------------------------
// Separation

TEST_F(TaskExchangeTest, SeparationFoundAtOnceDownloadsBothFilesIntoTheFolderWithoutUpload) {
    QTemporaryDir out;
    fake_->Answer("/r/a", 200, "accompaniment-bytes");
    fake_->Answer("/r/v", 200, "vocal-bytes");
    const struct {
        const char* name;
        QString pattern_name;
        // Each slash, backslash and colon of the pattern name becomes one underscore, so the
        // second case gives take_1_b_c_vocals.mp3 and take_1_b_c_bgm.mp3.
        QString base;
    } cases[] = {
        {"from the menu: the source's base name", QString(), QStringLiteral("song")},
        {"from a pattern: its name, made safe", QStringLiteral("take/1\\b:c"), QStringLiteral("take_1_b_c")},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        split_paths_.clear();
        // The same file name with new bytes on each pass gives a new MD5, so the query checked
        // below belongs to this pass.
        const QString source = WriteSource(QStringLiteral("song.wav"), "source-" + QByteArray::number(index++));
        const QString md5 = zerlin::AppPaths::FileMd5ByPath(source);
        // The first check already brings the result, so there is no reason to upload; the POST
        // count after the loop confirms it.
        fake_->Server().SetScript("/utils/", Script(200, StatusJson(200, {{"accompany_url", Url("/r/a")},
                                                                         {"vocals_url", Url("/r/v")}})));
        loading_->AddTask(Split(source, out.path(), QStringLiteral("mp3"), c.pattern_name));
        ASSERT_TRUE(WaitGone());

        const QString vocals = out.path() + QDir::separator() + c.base + QStringLiteral("_vocals.mp3");
        const QString bgm = out.path() + QDir::separator() + c.base + QStringLiteral("_bgm.mp3");
        // The vocals are reported before the accompaniment, and each path is built from folder,
        // base name, suffix and format.
        EXPECT_EQ(split_paths_, (QStringList{vocals, bgm}));
        QFile vocal_file(vocals);
        ASSERT_TRUE(vocal_file.open(QIODevice::ReadOnly));
        EXPECT_EQ(vocal_file.readAll(), QByteArray("vocal-bytes"));
        EXPECT_TRUE(QFile::exists(bgm));
        const auto last = RequestsOf("/utils/").last();
        EXPECT_EQ(last.query, "task=wavsplit&file_hash=" + md5.toLatin1() + "&file_format=mp3");
        EXPECT_EQ(DrainToasts(), (QStringList{QStringLiteral("添加任务成功：") + source,
                                              QStringLiteral("分离完成： ") + source}));
        const auto results = TaskResults();
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].value("task_type"), QStringLiteral("人声伴奏分离"));
        EXPECT_EQ(results[0].value("task_success"), true);
        EXPECT_TRUE(loading_->isHidden());
    }
    EXPECT_EQ(Requests("POST"), 0);
}

// Used to write the results over whatever files of those names the folder held.
TEST_F(TaskExchangeTest, SeparationNeverReplacesAFileAlreadyInTheFolder) {
    QTemporaryDir out;
    const QString taken = out.filePath(QStringLiteral("mine_vocals.wav"));
    QFile own(taken);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own take");
    // Closing writes the content out before the task runs and lets the same object be opened again
    // below.
    own.close();
    fake_->Answer("/r/a", 200, "accompaniment-bytes");
    fake_->Answer("/r/v", 200, "vocal-bytes");
    const QString source = WriteSource(QStringLiteral("mine.wav"), "source-own");
    fake_->Server().SetScript("/utils/", Script(200, StatusJson(200, {{"accompany_url", Url("/r/a")},
                                                                     {"vocals_url", Url("/r/v")}})));
    loading_->AddTask(Split(source, out.path(), QStringLiteral("wav"), QString()));
    ASSERT_TRUE(WaitGone());

    const QString vocals = out.filePath(QStringLiteral("mine_vocals (2).wav"));
    // Just the name that was taken gets a number: mine_vocals.wav exists, so the result becomes
    // mine_vocals (2).wav, while mine_bgm.wav was free.
    EXPECT_EQ(split_paths_, (QStringList{QDir::toNativeSeparators(vocals), out.path() + QDir::separator() + "mine_bgm.wav"}));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("the user's own take"));
    QFile result(vocals);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("vocal-bytes"));
}

// ---------------------------------------------------------------------------------------------
// Vocal to MIDI

TEST_F(TaskExchangeTest, VocalToMidiWritesTheDecodedFileAndPassesPitchOnlyWhenAsked) {
    const QByteArray midi = SmallMidi();
    // The string inside pitch is deliberate: an entry that is not a number must come out as 0 and
    // keep its place, so 60.5, "x", 61 is handed over as 60.5, 0, 61.
    fake_->Answer("/r/result.json",
                 200, Json({{"file_midi", QString::fromLatin1(midi.toBase64())},
                            {"pitch", QJsonArray{60.5, QStringLiteral("x"), 61}},
                            {"consonant_dur", QJsonArray{0.1, 0.25}}}));
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "pitch line applied" : "pitch line not applied");
        a2m_.clear();
        // Different bytes on each pass give different hashes, and so separate MIDI paths.
        const QString source = WriteSource(QStringLiteral("voice.wav"), apply ? "take-a" : "take-b");
        const QString md5 = zerlin::AppPaths::FileMd5ByPath(source);
        // Not known yet: one upload, one waiting answer, then the result.
        Queue({Script(200, StatusJson(404)), Script(200, "ok"), Script(200, StatusJson(202)),
               Script(200, StatusJson(200, {{"file_url", Url("/r/result.json")}}))});
        loading_->AddTask(A2M(source, apply));
        ASSERT_TRUE(WaitGone());

        // The decoded file is named after the MD5 of the source, not after voice.wav.
        const QString midi_path = QDir(zerlin::AppPaths::TaskFileDir()).filePath(md5 + QStringLiteral(".mid"));
        ASSERT_EQ(a2m_.size(), 1u);
        EXPECT_EQ(a2m_[0].path, midi_path);
        QFile written(midi_path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), midi);
        if (apply) {
            EXPECT_EQ(a2m_[0].pitch, (std::vector<float>{60.5f, 0.0f, 61.0f}));
            EXPECT_EQ(a2m_[0].consonant, (std::vector<float>{0.1f, 0.25f}));
        } else {
            // Without the pitch line both pointers are null, although the result JSON holds both
            // arrays.
            EXPECT_TRUE(a2m_[0].pitch_null);
            EXPECT_TRUE(a2m_[0].consonant_null);
        }
        // Entry 0 is the text for adding the task and entry 1 the outcome; value(1) gives an empty
        // string if the second never came.
        const QStringList toasts = DrainToasts();
        EXPECT_EQ(toasts.value(1), QStringLiteral("转换完成： ") + source);
    }
    // The upload is a form with the file and the task type.
    ASSERT_EQ(Requests("POST"), 2);
    // Request 0 is the status check of the first pass and request 1 its upload, hence the bytes
    // "take-a".
    const auto post = RequestsOf("/utils/").at(1);
    EXPECT_EQ(post.method, QByteArray("POST"));
    EXPECT_TRUE(post.body.contains("take-a"));
    EXPECT_TRUE(post.body.contains("wav2midi"));
}

TEST_F(TaskExchangeTest, WaitingBeyondTheLimitFailsAndARetryStartsAgainFromTheCheck) {
    const QString source = WriteSource(QStringLiteral("voice.wav"), "slow take");
    // In order: the first check gets 404, the upload is accepted, and the polls get 202, 202, 404
    // and 202. With a limit of 4 the fourth poll is the last, so the row fails without a further
    // request.
    Queue({Script(200, StatusJson(404)), Script(200, "ok"), Script(200, StatusJson(202)), Script(200, StatusJson(202)),
           Script(200, StatusJson(404)), Script(200, StatusJson(202))});
    loading_->AddTask(A2M(source, true, 59.0f));
    TaskItem* row = Row();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->RetryLimit(), 4);
    ASSERT_TRUE(WaitFailed(row));

    // 404 to a later check counts as waiting: one upload, the first check and four polls.
    EXPECT_EQ(Requests("POST"), 1);
    EXPECT_EQ(Requests("GET"), 5);
    EXPECT_EQ(Text(row, "state_label"), QStringLiteral("已失败"));
    EXPECT_FALSE(row->findChild<QCheckBox*>(QStringLiteral("retry_btn_"))->isHidden());
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("time_label_"))->isHidden());
    EXPECT_EQ(DrainToasts(), (QStringList{QStringLiteral("添加任务成功：") + source,
                                          QStringLiteral("任务失败： 超过最大重试次数")}));
    const auto results = TaskResults();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].value("task_success"), false);
    EXPECT_EQ(results[0].value("task_reason"), QStringLiteral("超过最大重试次数"));
    // A failed row stays listed; the spinner stays but stops turning.
    EXPECT_EQ(List()->Items().size(), 1);
    // The window itself is never shown, so isVisible would be false; isVisibleTo asks whether the
    // spinner would appear along with it.
    EXPECT_TRUE(loading_->isVisibleTo(window_.get()));
    EXPECT_FALSE(loading_->IsTurning());

    // Retry: the service has the result by now.
    QJsonObject result{{"file_midi", QString::fromLatin1(SmallMidi().toBase64())}};
    fake_->Answer("/r/late.json", 200, Json(result));
    // The check made by the retry finds the result at once, so the upload count must stay at 1.
    Queue({Script(200, StatusJson(200, {{"file_url", Url("/r/late.json")}}))});
    QSignalSpy restarts(row, &TaskItem::TaskRestart);
    row->findChild<QCheckBox*>(QStringLiteral("retry_btn_"))->click();
    // The spy is read right after the click with no event loop in between, so the restart has to
    // be signalled during the click itself.
    EXPECT_EQ(restarts.count(), 1);
    EXPECT_TRUE(loading_->IsTurning());
    EXPECT_EQ(Text(row, "state_label"), QStringLiteral("转换中"));
    ASSERT_TRUE(WaitGone());
    EXPECT_EQ(Requests("POST"), 1);
    EXPECT_EQ(a2m_.size(), 1u);
}

TEST_F(TaskExchangeTest, DailyQuotaOnUploadRemovesTheRowWithoutAFailure) {
    const QString source = WriteSource(QStringLiteral("voice.wav"), "quota take");
    // The check says "not known", then the upload is met with HTTP 429. That counts as a cancelled
    // task, not a failed one: no TaskFail and no analytics result.
    Queue({Script(200, StatusJson(404)), Script(429)});
    loading_->AddTask(A2M(source, true));
    // Attached after AddTask, which is early enough because the answers come through the event
    // loop that WaitGone runs. The spy keeps its count after the row is deleted.
    QSignalSpy fails(Row(), &TaskItem::TaskFail);
    ASSERT_TRUE(WaitGone());
    EXPECT_EQ(fails.count(), 0);
    EXPECT_EQ(DrainToasts(), (QStringList{QStringLiteral("添加任务成功：") + source,
                                          QStringLiteral("任务已取消：超出当日限制次数")}));
    EXPECT_EQ(toasts_.TypeOf(QStringLiteral("任务已取消：超出当日限制次数")), ZLToast::kError);
    EXPECT_TRUE(TaskResults().isEmpty());
    EXPECT_TRUE(loading_->isHidden());
}

// Every way a start can fail ends in one TaskFail with its reason, its toast, one analytics
// result and the failed look; the row stays listed.
TEST_F(TaskExchangeTest, EveryFailureReportsItsReasonOnce) {
    fake_->Answer("/r/no-midi.json", 200, Json({{"pitch", QJsonArray{1, 2}}}));
    fake_->Answer("/r/empty-midi.json", 200, Json({{"file_midi", ""}}));
    fake_->Answer("/r/not-json.json", 200, "<html>");
    // Answered on purpose: the case without vocals then fails because the address is missing from
    // the result, not because a download went wrong.
    fake_->Answer("/r/a", 200, "accompaniment");
    const struct {
        const char* name;
        bool split;
        QList<HttpScript> scripts;
        // The same text is expected in TaskFail, in the toast and in the analytics event.
        QString reason;
    } cases[] = {
        {"status 500 in the answer", false, {Script(200, StatusJson(500))}, "检查状态失败"},
        {"HTTP error on the check", false, {Script(503)}, "检查状态失败"},
        {"upload refused", false, {Script(200, StatusJson(404)), Script(500)}, "上传文件失败"},
        {"result without file_midi", false,
         {Script(200, StatusJson(200, {{"file_url", Url("/r/no-midi.json")}}))}, "midi文件解析失败"},
        {"result with an empty file_midi", false,
         {Script(200, StatusJson(200, {{"file_url", Url("/r/empty-midi.json")}}))}, "midi文件解析失败"},
        {"result not JSON", false,
         {Script(200, StatusJson(200, {{"file_url", Url("/r/not-json.json")}}))}, "midi文件解析失败"},
        {"result download fails", false, {Script(200, StatusJson(200, {{"file_url", Url("/r/missing")}}))},
         "文件下载失败"},
        {"both separation downloads fail", true,
         {Script(200, StatusJson(200, {{"accompany_url", Url("/r/gone-a")}, {"vocals_url", Url("/r/gone-v")}}))},
         "文件下载失败"},
        {"separation result without vocals", true,
         {Script(200, StatusJson(200, {{"accompany_url", Url("/r/a")}}))}, "检查状态失败"},
    };
    QTemporaryDir out;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Failed rows stay listed and the list refuses audio it already holds, so each case needs
        // bytes of its own.
        const QString source = WriteSource(QStringLiteral("f%1.wav").arg(index), "failing " + QByteArray::number(index));
        ++index;
        // Each case has to use up its scripts, as one left over would answer the check of the next
        // case.
        Queue(c.scripts);
        loading_->AddTask(c.split ? Split(source, out.path(), QStringLiteral("wav")) : A2M(source, true));
        // Items keeps the rows in the order they were added, so the last one belongs to this case.
        TaskItem* row = List()->Items().last();
        QSignalSpy fails(row, &TaskItem::TaskFail);
        ASSERT_TRUE(WaitFailed(row));
        QTest::qWait(150);  // a second failure would be here by now
        // When both separation downloads fail, the two errors must still end in a single TaskFail.
        ASSERT_EQ(fails.count(), 1);
        EXPECT_EQ(fails.at(0).at(0).toString(), c.reason);
        EXPECT_EQ(DrainToasts().value(1), QStringLiteral("任务失败： ") + c.reason);
        // A failure used to show the success tick.
        EXPECT_EQ(toasts_.TypeOf(QStringLiteral("任务失败： ") + c.reason), ZLToast::kError);
        const auto results = TaskResults();
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].value("task_reason"), c.reason);
        EXPECT_EQ(Text(row, "state_label"), QStringLiteral("已失败"));
    }
    // index has counted the cases by now, and each of them left its failed row behind.
    EXPECT_EQ(List()->Items().size(), index);
    EXPECT_TRUE(a2m_.empty());
    EXPECT_TRUE(split_paths_.isEmpty());
}

TEST_F(TaskExchangeTest, AClosedRowSendsNothingMoreAndIgnoresLateAnswers) {
    // 300 ms leaves time to close the row between the first answer and the next poll; at 20 ms
    // more checks would go out before the click.
    TaskItem::SetPollIntervalMs(300);
    const QString source = WriteSource(QStringLiteral("voice.wav"), "closed take");
    fake_->Server().SetScript("/utils/", Script(200, StatusJson(202)));
    loading_->AddTask(A2M(source, true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Requests("GET") == 1; }, 10000));
    QTest::qWait(50);  // the waiting answer has started the poll timer
    // A guarded pointer, as the row is deleted while the test still refers to it.
    QPointer<TaskItem> row = Row();
    QSignalSpy fails(row.data(), &TaskItem::TaskFail);
    row->findChild<QPushButton*>(QStringLiteral("close_btn_"))->click();
    EXPECT_TRUE(List()->Items().isEmpty());
    EXPECT_TRUE(loading_->isHidden());
    // A late failure for its file reaches no one.
    emit Bus()->SnRepCheckTaskStatusFailByNet(zerlin::AppPaths::FileMd5ByPath(source), QStringLiteral("late"));
    // Two poll intervals of 300 ms: a timer still running would have sent another check by now.
    // The wait also runs the pending deletion of the row.
    QTest::qWait(600);
    EXPECT_EQ(Requests("GET"), 1);
    EXPECT_TRUE(row.isNull()) << "the list widget deletes the row";
    EXPECT_EQ(fails.count(), 0);
}

// ---------------------------------------------------------------------------------------------
// List and spinner

TEST_F(TaskExchangeTest, ListRefusesTheSameAudioAndTheSpinnerFollowsTheRows) {
    EXPECT_EQ(loading_->ArcAngle(), 30);
    EXPECT_TRUE(loading_->isHidden());
    // A service that never answers keeps the rows running, so the list changes through the steps
    // of this test and not through results.
    HttpScript silent;
    silent.no_answer = true;
    fake_->Server().SetScript("/utils/", silent);

    const QString first = WriteSource(QStringLiteral("one.wav"), "same audio");
    // The same bytes under another name: the refusal goes by content, not by path.
    const QString renamed = WriteSource(QStringLiteral("copy of one.wav"), "same audio");
    const QString second = WriteSource(QStringLiteral("two.wav"), "other audio");
    loading_->AddTask(A2M(first, true));
    EXPECT_TRUE(loading_->isVisibleTo(window_.get()));
    EXPECT_TRUE(loading_->IsTurning());
    loading_->AddTask(A2M(renamed, true));
    // A source that does not exist gets neither a row nor a toast, which is why four calls leave
    // three texts below.
    loading_->AddTask(A2M(sources_.filePath(QStringLiteral("missing.wav")), true));
    EXPECT_EQ(List()->Items().size(), 1);
    loading_->AddTask(A2M(second, true));
    ASSERT_EQ(List()->Items().size(), 2);
    EXPECT_EQ(DrainToasts(), (QStringList{QStringLiteral("添加任务成功：") + first,
                                          QStringLiteral("添加失败：任务已存在"),
                                          QStringLiteral("添加任务成功：") + second}));
    EXPECT_EQ(toasts_.TypeOf(QStringLiteral("添加失败：任务已存在")), ZLToast::kError);
    EXPECT_EQ(toasts_.TypeOf(QStringLiteral("添加任务成功：") + second), ZLToast::kSuccess);
    // The newest row is on top.
    QListWidget* list = List()->TaskList();
    // Items runs from oldest to newest and the list widget the other way round, so its item 0 is
    // Row(1).
    EXPECT_EQ(list->itemWidget(list->item(0)), Row(1));
    EXPECT_EQ(list->itemWidget(list->item(1)), Row(0));
    EXPECT_EQ(Text(Row(0), "task_label_"), QStringLiteral("人声转midi"));
    EXPECT_EQ(Text(Row(0), "name_label"), QStringLiteral("one.wav"));

    // Each click toggles the popup and puts its bottom-right corner at the pointer.
    QCursor::setPos(QPoint(700, 650));
    // Read back rather than assumed, because the platform may put the pointer elsewhere than
    // asked.
    const QPoint at = QCursor::pos();
    for (const bool shown : {true, false}) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(loading_, &release);
        EXPECT_EQ(List()->isVisible(), shown);
        // pos is the top-left corner, so it has to lie one popup width and height before the
        // pointer.
        EXPECT_EQ(List()->pos(), at - QPoint(List()->width(), List()->height()));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The loop ended with the popup closed. This third click opens it again, so that its closing
    // with the last row can be observed.
    QCoreApplication::sendEvent(loading_, &release);
    ASSERT_TRUE(List()->isVisible());

    // The same audio can be added again once its row has left; after the last row the popup
    // closes and the spinner goes.
    Row(0)->findChild<QPushButton*>(QStringLiteral("close_btn_"))->click();
    // The copy refused earlier has the bytes of the row just closed, so it can be added now. The
    // second row is still running and keeps the spinner up.
    EXPECT_TRUE(List()->CheckTaskAddable(renamed));
    EXPECT_TRUE(loading_->isVisibleTo(window_.get()));
    // After the first removal index 0 is the second task.
    Row(0)->findChild<QPushButton*>(QStringLiteral("close_btn_"))->click();
    EXPECT_FALSE(List()->isVisible());
    EXPECT_TRUE(loading_->isHidden());
    EXPECT_FALSE(loading_->IsTurning());
    // Pending deletions are delivered before the items of the widget are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->count(), 0);
}

// The row's texts: retry limit and waiting figure from the duration, the name from the record.
TEST(TaskRowLook, LimitAndWaitFollowTheDurationAndTheNameTheRecord) {
    // Declared first and so destroyed last, after the provider singleton that the final line of
    // the test deletes.
    zerlin::testing::ScopedDataRoot root;
    // The limits fit one retry for each full 15 seconds, with at least 4: 59 / 15 is 3.9, cut to 3
    // and raised to 4; 75 / 15 is 5; 299.9 / 15 is 19.99, cut to 19; 300 / 15 is 20.
    const struct {
        float seconds;
        int limit;
    } cases[] = {{5.0f, 4}, {59.0f, 4}, {75.0f, 5}, {299.9f, 19}, {300.0f, 20}};
    for (const auto& c : cases) {
        // The name of the record replaces the base name, while the suffix comes from the source
        // and is its last part alone: "lead" and a.b.flac give lead.flac.
        auto task = std::make_shared<TaskModel>(QStringLiteral("wavsplit"), QStringLiteral("/music/a.b.flac"),
                                                QStringLiteral("/out"), QStringLiteral("wav"), QStringLiteral("lead"),
                                                true, nullptr);
        task->SetDuration(c.seconds);
        TaskItem row(task);
        row.SetTaskUi(false);
        EXPECT_EQ(row.RetryLimit(), c.limit) << c.seconds;
        // The waiting text is the same for all five durations, although the retry limit grows from
        // 4 to 20.
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("time_label_"))->text(), QStringLiteral("预计等待1min"));
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("task_label_"))->text(), QStringLiteral("人声伴奏分离"));
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("name_label"))->text(), QStringLiteral("lead.flac"));
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("state_label"))->text(), QStringLiteral("转换中"));
    }
    // Each of the nine replaced characters gives one underscore and neighbours are not merged: the
    // question mark and the quote after e become two, as in e__f.
    EXPECT_EQ(TaskItem::SafeFileBase(QStringLiteral("a/b\\c:d*e?\"f<g>h|i")), QStringLiteral("a_b_c_d_e__f_g_h_i"));
    zerlin::Singleton<ModelProvider>::DestroyInstance();
}

}  // namespace
