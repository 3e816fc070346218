// The crash-report upload through the real network provider on its thread, against the loopback
// fake of the own service.
#include "center/crash_log_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <JlCompress.h>

#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "fakes/fake_rest_service.h"
#include "home_test_env.h"
#include "models/bus_test_support.h"
#include "models/network/network_provider.h"
#include "util/app_paths.h"
#include "view/home/home_widget_presenter.h"
#include "support/model_bus.h"

namespace {

using zerlin::CrashLogUtils;
using zerlin::ModelProvider;
using zerlin::RecordedHttpRequest;

// Serves both as the stored id of the latest dump and, with ".dmp" added, as the name of the dump
// file.
constexpr char kDumpId[] = "3f2a9c10-dump";


// True only when all the bytes were accepted. The file is closed, and so flushed, by its
// destructor on return, and WriteOnly truncates, so a repeated call replaces the old content.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The bytes of the multipart field `name`; empty when the body has no such field.
QByteArray FieldOf(const RecordedHttpRequest& request, const QByteArray& name) {
    const QByteArray type = request.Header("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0) {
        return {};
    }
    // The 9 skips the text "boundary=" itself. In the body each delimiter is the header's value
    // with two more dashes in front.
    const QByteArray boundary = "--" + type.mid(at + 9).trimmed();
    const QByteArray& body = request.body;
    int start = 0;
    // Each pass steps over one delimiter and takes what follows, up to the next line break plus
    // delimiter, as one part. After the closing delimiter there is no further one, so next is -1
    // and the search ends.
    while ((start = body.indexOf(boundary, start)) >= 0) {
        start += boundary.size();
        const int head_end = body.indexOf("\r\n\r\n", start);
        const int next = body.indexOf("\r\n" + boundary, start);
        if (head_end < 0 || next < 0) {
            break;
        }
        if (body.mid(start, head_end - start).contains("name=\"" + name + "\"")) {
            // Skips the four bytes of the blank line and stops before the line break that belongs
            // to the next delimiter. With head_end 100 and next 150 the content is the 46 bytes
            // from offset 104.
            return body.mid(head_end + 4, next - head_end - 4);
        }
    }
    return {};
}

// Runs the upload against a service on this machine. A failed assertion in SetUp keeps the test
// body from running, so the tests can rely on a started service and provider and on a stored dump
// id.
class CrashUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake_.Start());
        // The address is stored before the provider starts, so it is already there whenever the
        // provider looks it up.
        Bus()->SetSetting(zerlin::NetworkProvider::kSettingsGroup, zerlin::NetworkProvider::kRestBaseKey,
                          fake_.BaseUrl());
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
        dump_dir_ = QDir(zerlin::AppPaths::DataFilePath(QStringLiteral("win")));
        Bus()->SetSetting("crash_with_log", "cl_latest_crash_dump_id", QString::fromLatin1(kDumpId));
    }

    QString DumpPath() const { return dump_dir_.filePath(QLatin1String(kDumpId) + QStringLiteral(".dmp")); }
    QString StoredDumpId() { return Bus()->GetSettingString("crash_with_log", "cl_latest_crash_dump_id", "<none>"); }
    /// The names inside the zip the upload sent.
    QStringList UploadedNames(const RecordedHttpRequest& request) {
        // The archive is read from a file, so the field's bytes go to the scratch folder first. If
        // that fails, the marker returned matches no expected list. Names are sorted because their
        // order in the zip does not matter.
        const QString zip = QDir(scratch_.path()).filePath(QStringLiteral("sent.zip"));
        if (!WriteFile(zip, FieldOf(request, "dump"))) {
            return {QStringLiteral("<unwritable>")};
        }
        QStringList names = JlCompress::getFileList(zip);
        names.sort();
        return names;
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the
    // service and the scratch folder.
    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::FakeRestService fake_;
    QTemporaryDir scratch_;
    QDir dump_dir_;
};

TEST_F(CrashUploadTest, TheDumpIsZippedUploadedAndTheArchiveRemovedAfterTheAnswer) {
    struct Case {
        const char* name;
        int status;
        bool with_work;
        // Independent of with_work: in "dump alone" a backup lies on disk and must still be left
        // out of the zip.
        bool backup_exists;
        QStringList names;
        bool crash_event;
    };
    const QString dump = QLatin1String(kDumpId) + QStringLiteral(".dmp");
    const Case cases[] = {
        {"dump alone", 200, false, true, {dump}, true},
        {"with the work's backup", 200, true, true, {QStringLiteral("77.zrlp3"), dump}, true},
        {"work asked for but no backup", 200, true, false, {dump}, true},
        {"service refuses", 500, false, false, {dump}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(DumpPath(), QByteArray(4096, 'd')));
        const QString backup = zerlin::UserWorkCenter::GetAutoBackupPath(77);
        zerlin::AppPaths::MakePath(QFileInfo(backup).absolutePath());
        // Without this the third case, which needs the backup to be absent, would find the one
        // written by the second.
        QFile::remove(backup);
        if (c.backup_exists) {
            ASSERT_TRUE(WriteFile(backup, "work"));
        }
        // UploadCrashLog is given only the dump id, so the work id and the choice to send the work
        // along have to be in the settings before the call.
        Bus()->SetSetting("crash_with_log", "cl_latest_crash_work_id", 77);
        Bus()->SetSetting("crash_with_log", "cl_is_upload_crash_pro_file", c.with_work);
        fake_.Answer("/diag/upload", c.status, "ok");
        // The fake keeps its requests from one case to the next, so the wait below looks for a
        // rise above this count.
        const int before = fake_.Server().RequestCount("/diag/upload");
        // Empties the staged events, so that those counted at the end come from this upload alone.
        zerlin::SensorCenter::GetInstance()->TakeStagedEvents();

        zerlin::HomeWidgetPresenter presenter(nullptr);
        presenter.UploadCrashLog(QString::fromLatin1(kDumpId));
        EXPECT_EQ(StoredDumpId(), QString()) << "cleared at once";
        const QString archive = CrashLogUtils::ArchivePath(QString::fromLatin1(kDumpId));
        EXPECT_TRUE(QFileInfo::exists(archive));

        ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.Server().RequestCount("/diag/upload") > before; }, 10000));
        const RecordedHttpRequest request = fake_.Server().RequestsOf("/diag/upload").last();
        EXPECT_EQ(request.query, QByteArray("debug=true"));
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(UploadedNames(request), expected);
        // Holds for the refused upload too: a 500 answer removes the archive just as a 200 does,
        // and differs only in leaving no crash_event.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(archive); }, 10000)) << "removed after the answer";
        EXPECT_TRUE(QFileInfo::exists(DumpPath())) << "the dump itself stays";
        const auto events = zerlin::SensorCenter::GetInstance()->TakeStagedEvents();
        // Once: an earlier upload's listeners must not take this one's answer as theirs.
        EXPECT_EQ(std::count_if(events.cbegin(), events.cend(), [](const auto& e) { return e.name == "crash_event"; }),
                  c.crash_event ? 1 : 0);
    }
}

TEST_F(CrashUploadTest, AMissingDumpClearsTheStoredIdAndSendsNothing) {
    QFile::remove(DumpPath());
    CrashLogUtils::GetInstance()->UploadCrashLogWithProFile(QString::fromLatin1(kDumpId), 0, false);
    EXPECT_EQ(StoredDumpId(), QString());
    // There is no signal for a request that is not sent, so one sent by mistake gets 300 ms to
    // reach the service.
    QTest::qWait(300);
    EXPECT_EQ(fake_.Server().RequestCount("/diag/upload"), 0);
    EXPECT_FALSE(QFileInfo::exists(CrashLogUtils::ArchivePath(QString::fromLatin1(kDumpId))));
}

TEST_F(CrashUploadTest, ADumpIdThatIsNotAPlainNameTouchesNoFolder) {
    // "upload_" + id names a folder outside the dump folder once "x" exists there.
    const QString outside = QDir(env_.root().path()).filePath(QStringLiteral("keep"));
    zerlin::AppPaths::MakePath(outside);
    zerlin::AppPaths::MakePath(dump_dir_.filePath(QStringLiteral("upload_x")));
    ASSERT_TRUE(WriteFile(QDir(outside).filePath(QStringLiteral("mine.txt")), "keep"));
    // Traced from the dump folder, "upload_" plus this id goes into upload_x, back to the dump
    // folder, up to its parent and then into keep.
    const QString id = QStringLiteral("x/../../keep");
    // Shows that the crafted path really reaches the outside file; otherwise its survival below
    // would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(dump_dir_.filePath(QStringLiteral("upload_") + id + QStringLiteral("/mine.txt"))));
    CrashLogUtils::GetInstance()->UploadCrashLogWithProFile(id, 0, false);
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("mine.txt"))));
    // SetUp stored a different, ordinary id, and it is cleared even though the id passed in was
    // turned down.
    EXPECT_EQ(StoredDumpId(), QString());
}

}  // namespace
