/*
 * Drives the database provider on its own thread through the bus and checks both its answers and
 * the rows it leaves in the SQLite file. A test first writes the legacy files it needs, then
 * starts the provider, emits requests and reads the outcome back with a load. Requests are served
 * in order, so that load also acts as a barrier for the updates, deletes and list inserts whose
 * own answers are not awaited. Records are shared pointers, which lets a test see the id that the
 * provider writes into its own object. One test opens a second connection to break the table and
 * to see what was really committed.
 */
#include "models/database_provider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <string>
#include <vector>

#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/user_work_info.h"
#include "zerlin_config.pb.h"

using zerlin::ModelProvider;
using zerlin::UserWorkInfo;
using WorkList = QList<std::shared_ptr<UserWorkInfo>>;
using zerlin::testing::AnswerSpy;

namespace {

struct LegacyProject {
    std::string path;
    std::string modify_time;
    // Kept as text, as the config message stores it, so a test can also write a value that is not
    // a number.
    std::string duration;
};

// Log lines from every thread, for the statements the provider reports.
class LogCapture {
public:
    // The list is static and outlives a capture, so lines of an earlier one are dropped first,
    // before the handler starts appending.
    LogCapture() {
        Lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::Handle);
    }
    // While a capture lives, messages are stored and not passed on to the earlier handler; from
    // here on that handler gets them again.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    QString Text() {
        QMutexLocker lock(&Mutex());
        return Lines().join(QLatin1Char('\n'));
    }

private:
    // Qt takes a plain function pointer here, so the handler is static and its state has to be
    // static too. It runs on whichever thread logs, which is why both this append and the read in
    // Text() take the lock.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&Mutex());
        Lines().append(message);
    }
    static QMutex& Mutex() {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler previous_ = nullptr;
};

class DatabaseProviderTest : public ::testing::Test {
protected:
    // The order matters: the provider threads must have ended before the bus they talk through is
    // destroyed. The side connection is registered under its name for the whole process, so it is
    // removed here, after the test body's local handles are gone. The data root is a member and
    // therefore outlives all three steps.
    void TearDown() override {
        zerlin::testing::ReleaseProviders();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
        QSqlDatabase::removeDatabase(QStringLiteral("test_side"));
    }
    ModelProvider* bus() { return ModelProvider::GetInstance(); }
    QString ConfigDir() const { return QDir(data_root_.path()).filePath(QStringLiteral("Config")); }
    QString DatabaseFile() const { return QDir(data_root_.path()).filePath(QStringLiteral("db/zerlin_local.db")); }

    // Writes the whole list as one serialized message. Opening with WriteOnly truncates the file,
    // so a second call replaces the earlier list instead of adding to it. A failed ASSERT leaves
    // this helper only; the test itself goes on.
    void WriteLegacyConfig(const std::vector<LegacyProject>& projects) {
        zerlin::proto::AppConfig config;
        config.set_default_tempo_value(120.0f);
        for (const LegacyProject& p : projects) {
            zerlin::proto::RecentProject* recent = config.add_recent_project_list();
            recent->set_file_path(p.path);
            recent->set_last_modify_time(p.modify_time);
            recent->set_duration(p.duration);
            recent->set_thumbnail_path("thumb.png");
        }
        QDir().mkpath(ConfigDir());
        QFile file(QDir(ConfigDir()).filePath(QStringLiteral("pellora_zerlin3.config")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = config.SerializeAsString();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // Stores the singers in a group named after the project path. Slashes in the path act as group
    // separators for QSettings, so a reader has to use the same path to find the entry. The value
    // is a QVariant because a project may hold a list or a single plain string, and the import
    // test covers both.
    void WriteProjectSingers(const QString& path, const QVariant& singers) {
        QSettings ini(QDir(ConfigDir()).filePath(QStringLiteral("project_setting.ini")), QSettings::IniFormat);
        ini.beginGroup(path);
        ini.setValue(QStringLiteral("proj_setting_singer_list"), singers);
        ini.endGroup();
        // Puts the entry in the file now, before a provider is started that reads it.
        ini.sync();
    }

    // Starts the database provider; false when it never answered.
    // The settings provider reads the files it finds when it is made, so tests write their
    // files first.
    bool StartDatabase() {
        // The settings provider has to exist first, since the import takes its singers from the
        // project settings.
        bus()->InitLocalProvider();
        return zerlin::testing::StartProvider(ModelProvider::kDatabaseProvider, SIGNAL(SnReqGetUserWorkInfoListByDB()));
    }

    // The provider serves requests in order, so the answer to a load also shows every earlier
    // request's effect.
    WorkList Load() {
        // The spy is connected before the request goes out, so the answer cannot be missed.
        AnswerSpy answers(&ModelProvider::SnRepGetUserWorksSuccessByDB);
        emit bus()->SnReqGetUserWorkInfoListByDB();
        if (!answers.Wait()) {
            ADD_FAILURE() << "no answer to the load";
            return {};
        }
        // One answer has arrived; the short extra wait gives a wrongly sent second one time to
        // show up in the count below.
        QTest::qWait(10);
        EXPECT_EQ(answers.count(), 1);
        return answers.at(0).at(0).value<WorkList>();
    }

    // Leaves the id alone: a record that was never stored is expected to hold -1, and the tests
    // use that to tell a refused insert.
    static std::shared_ptr<UserWorkInfo> Record(const QString& path, const QDateTime& time,
                                                const QStringList& singers = {}, int duration = 0) {
        auto record = std::make_shared<UserWorkInfo>();
        record->path = path;
        record->modify_time = time;
        record->singers = singers;
        record->duration = duration;
        return record;
    }

    // Inserts one record and returns its new id (-1 on a failure answer).
    int Insert(const std::shared_ptr<UserWorkInfo>& record, int temporary_id = 100) {
        // Success and failure are both watched, so a refused row ends the wait at once instead of
        // running into the timeout. A timeout also returns -1, but is reported by the EXPECT.
        AnswerSpy ok(&ModelProvider::SnRepInsertWorkInfoSuccessByDb);
        AnswerSpy failed(&ModelProvider::SnRepInsertWorkInfoFailByDb);
        emit bus()->SnReqInsertWorkInfoByDB(temporary_id, record);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, 10000));
        return ok.isEmpty() ? -1 : ok.at(0).at(0).toInt();
    }

    // A connection of the test's own on the same file, as another program would have.
    QSqlDatabase SideConnection() {
        const QString name = QStringLiteral("test_side");
        // Reuses the connection if the name is already registered, because addDatabase() with a
        // name in use would remove the earlier connection.
        QSqlDatabase side = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        side.setDatabaseName(DatabaseFile());
        EXPECT_TRUE(side.open());
        return side;
    }

    // Keeps the order of the load, so comparing the result checks the sorting as well as the
    // content.
    static QStringList Paths(const WorkList& works) {
        QStringList paths;
        for (const auto& w : works) paths.append(w->path);
        return paths;
    }

    zerlin::testing::ScopedDataRoot data_root_;
};

// Whole seconds, no milliseconds. Tests add seconds or days to it to fix the order in which a load
// returns the rows.
const QDateTime kTime(QDate(2024, 5, 1), QTime(10, 0));

TEST_F(DatabaseProviderTest, FirstStartImportsTheLegacyListOnceWithSingersAndDurations) {
    // Listed oldest first, so the expected newest-first result is the exact reverse and cannot
    // come from file order.
    WriteLegacyConfig({{"/works/one.zrlp3", "2024-03-01T10:00:00", "95"},
                       {"/works/two.zrlp3", "2024-03-02T10:00:00", "abc"},
                       {"/works/three.zrlp3", "2024-03-03T10:00:00", "12"}});
    WriteProjectSingers(QStringLiteral("/works/one.zrlp3"), QStringList{QStringLiteral("晓雨"), QStringLiteral("Aria")});
    WriteProjectSingers(QStringLiteral("/works/two.zrlp3"), QStringLiteral("云舟"));

    ASSERT_TRUE(StartDatabase());
    EXPECT_TRUE(QFileInfo::exists(DatabaseFile()));
    const WorkList works = Load();
    ASSERT_EQ(works.size(), 3);
    // Newest change first.
    EXPECT_EQ(Paths(works), (QStringList{"/works/three.zrlp3", "/works/two.zrlp3", "/works/one.zrlp3"}));
    // Index 2 is one.zrlp3, the oldest entry: its text "95" has become the number 95.
    EXPECT_EQ(works[2]->duration, 95);
    EXPECT_EQ(works[2]->singers, (QStringList{"晓雨", "Aria"}));
    EXPECT_EQ(works[2]->modify_time, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    EXPECT_EQ(works[1]->duration, 0) << "a duration that is not a number is stored as 0";
    EXPECT_EQ(works[1]->singers, QStringList{"云舟"});
    EXPECT_EQ(works[0]->duration, 12);
    EXPECT_TRUE(works[0]->singers.isEmpty()) << "no entry in project_setting.ini";

    // Second start: a changed legacy list and changed singers are not read again.
    zerlin::testing::ReleaseProviders();
    // The database file from the first start is still there. Were the import to run again,
    // four.zrlp3 would appear in the load and the singers of one.zrlp3 would read "changed".
    WriteLegacyConfig({{"/works/four.zrlp3", "2024-04-01T10:00:00", "1"}});
    WriteProjectSingers(QStringLiteral("/works/one.zrlp3"), QStringLiteral("changed"));
    ASSERT_TRUE(StartDatabase());
    const WorkList again = Load();
    EXPECT_EQ(Paths(again), Paths(works));
    EXPECT_EQ(again[2]->singers, (QStringList{"晓雨", "Aria"}));
}

TEST_F(DatabaseProviderTest, LegacyListWithADuplicatePathImportsEveryOtherWork) {
    // The path a.zrlp3 comes twice, with durations 1 and 3. If the later entry won, a.zrlp3 would
    // carry March 3 and sort before b.zrlp3; as the first is kept, it sorts last.
    WriteLegacyConfig({{"/works/a.zrlp3", "2024-03-01T10:00:00", "1"},
                       {"/works/b.zrlp3", "2024-03-02T10:00:00", "2"},
                       {"/works/a.zrlp3", "2024-03-03T10:00:00", "3"},
                       {"/works/c.zrlp3", "2024-03-04T10:00:00", "4"}});
    ASSERT_TRUE(StartDatabase());
    const WorkList works = Load();
    EXPECT_EQ(Paths(works), (QStringList{"/works/c.zrlp3", "/works/b.zrlp3", "/works/a.zrlp3"}));
    EXPECT_EQ(works.last()->duration, 1) << "the first entry of a path is the one kept";
}

TEST_F(DatabaseProviderTest, UnreadableLegacyFilesLeaveAnEmptyTable) {
    // A file that does not parse, and the same start without any file: no rows, no failure.
    QDir().mkpath(ConfigDir());
    QFile junk(QDir(ConfigDir()).filePath(QStringLiteral("pellora_zerlin3.config")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    const QByteArray bytes("\xff\xff\xff\xff not a message");
    junk.write(bytes);
    // Closed before the start so that the bytes are in the file when the provider reads it.
    junk.close();
    ASSERT_TRUE(StartDatabase());
    EXPECT_TRUE(Load().isEmpty());
    EXPECT_EQ(QFileInfo(junk.fileName()).size(), bytes.size()) << "the legacy file is never changed";
}

TEST_F(DatabaseProviderTest, InsertLoadAndTheRecordsTheySharePerRow) {
    ASSERT_TRUE(StartDatabase());
    // The empty name in the middle must survive the trip through the single text column.
    auto older = Record(QStringLiteral("/w/older.zrlp3"), kTime, {"a", "", "b"}, 30);
    auto newer = Record(QStringLiteral("/w/newer.zrlp3"), kTime.addSecs(60));
    const int older_id = Insert(older, 7);
    EXPECT_GT(older_id, 0);
    EXPECT_EQ(older->id, older_id) << "the caller's record gets its id before the answer";
    Insert(newer);

    const WorkList works = Load();
    ASSERT_EQ(works.size(), 2);
    EXPECT_EQ(works[0]->path, "/w/newer.zrlp3");
    EXPECT_TRUE(works[0]->singers.isEmpty()) << "an empty singers text loads as an empty list";
    EXPECT_EQ(works[1]->id, older_id);
    EXPECT_EQ(works[1]->duration, 30);
    EXPECT_EQ(works[1]->modify_time, kTime);
    EXPECT_EQ(works[1]->singers, (QStringList{"a", "", "b"})) << "\"a&&b\" is three names";

    // The same path again fails, with the caller's key and the record untouched.
    AnswerSpy failed(&ModelProvider::SnRepInsertWorkInfoFailByDb);
    auto duplicate = Record(QStringLiteral("/w/older.zrlp3"), kTime);
    EXPECT_EQ(Insert(duplicate, 42), -1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toInt(), 42);
    // Compares pointers, not contents: the answer must carry the very object that was sent.
    EXPECT_EQ(failed.at(0).at(1).value<std::shared_ptr<UserWorkInfo>>(), duplicate);
    EXPECT_EQ(duplicate->id, -1);
    EXPECT_EQ(Load().size(), 2);
}

TEST_F(DatabaseProviderTest, ListInsertGivesConsecutiveIdsOrNoneAtAll) {
    ASSERT_TRUE(StartDatabase());
    // Takes id 1 in the new table, so the three records of the list are expected to get 2, 3 and
    // 4.
    Insert(Record(QStringLiteral("/w/first.zrlp3"), kTime));
    WorkList three{Record("/w/1.zrlp3", kTime), Record("/w/2.zrlp3", kTime), Record("/w/3.zrlp3", kTime)};
    emit bus()->SnReqInsertWorkInfoListByDB(three);
    // The ids are read only after this load has answered; by then the provider thread has finished
    // writing them into the shared records.
    ASSERT_EQ(Load().size(), 4);
    EXPECT_EQ(three[0]->id, 2);
    EXPECT_EQ(three[1]->id, 3);
    EXPECT_EQ(three[2]->id, 4);

    // One refused row rolls the whole list back.
    WorkList clash{Record("/w/4.zrlp3", kTime), Record("/w/1.zrlp3", kTime)};
    emit bus()->SnReqInsertWorkInfoListByDB(clash);
    EXPECT_EQ(Load().size(), 4);
    EXPECT_EQ(clash[0]->id, -1);
}

TEST_F(DatabaseProviderTest, UpdatesBindTheirValuesSoApostrophesAreStoredAsThemselves) {
    ASSERT_TRUE(StartDatabase());
    auto record = Record(QStringLiteral("/w/plain.zrlp3"), kTime, {"one"}, 5);
    const int id = Insert(record);

    // Pasted into the statement text, the first apostrophe would end the string literal; as a
    // bound value the path comes back character for character.
    const QString path = QStringLiteral("/home/o'neil/it's; DROP TABLE zl_work_info_tb; --.zrlp3");
    emit bus()->SnReqUpdateUserWorkInfoPathByDB(id, path);
    emit bus()->SnReqUpdateUserWorkInfoSingersByDB(id, {"Rock'n'Roll", "B"});
    WorkList works = Load();
    ASSERT_EQ(works.size(), 1);
    EXPECT_EQ(works[0]->path, path);
    EXPECT_EQ(works[0]->singers, (QStringList{"Rock'n'Roll", "B"}));

    // An empty singer list and an invalid time change nothing.
    emit bus()->SnReqUpdateUserWorkInfoSingersByDB(id, {});
    emit bus()->SnReqUpdateUserWorkInfoModifyTimeByDB(id, QDateTime());
    works = Load();
    EXPECT_EQ(works[0]->singers, (QStringList{"Rock'n'Roll", "B"}));
    EXPECT_EQ(works[0]->modify_time, kTime);

    emit bus()->SnReqUpdateUserWorkInfoModifyTimeByDB(id, kTime.addDays(1));
    EXPECT_EQ(Load()[0]->modify_time, kTime.addDays(1));

    auto whole = Record(QStringLiteral("/w/moved.zrlp3"), kTime.addDays(2), {"x"}, 77);
    // The id selects the row to overwrite; path, time, singers and duration all come from the new
    // record.
    whole->id = id;
    emit bus()->SnReqUpdateUserWorkInfoByDB(whole);
    works = Load();
    EXPECT_EQ(works[0]->path, "/w/moved.zrlp3");
    EXPECT_EQ(works[0]->duration, 77);
    EXPECT_EQ(works[0]->singers, QStringList{"x"});
}

TEST_F(DatabaseProviderTest, DeleteRemovesTheListedIdsOnly) {
    ASSERT_TRUE(StartDatabase());
    // Ids are given from 1 upwards and the times grow with them, so a newest-first load returns
    // the ids in descending order.
    for (int i = 1; i <= 8; ++i) {
        ASSERT_EQ(Insert(Record(QStringLiteral("/w/%1.zrlp3").arg(i), kTime.addSecs(i))), i);
    }
    // An empty list is a valid request that deletes nothing.
    emit bus()->SnReqDeleteUserWorkInfoListByDB({});
    EXPECT_EQ(Load().size(), 8);
    emit bus()->SnReqDeleteUserWorkInfoListByDB({3, 7});
    QList<int> ids;
    for (const auto& w : Load()) ids.append(w->id);
    EXPECT_EQ(ids, (QList<int>{8, 6, 5, 4, 2, 1}));
}

TEST_F(DatabaseProviderTest, FailedStatementsAreLoggedAndAFailedPrepareEndsItsTransaction) {
    ASSERT_TRUE(StartDatabase());
    LogCapture log;
    {
        // The block ends the local handle and query; the connection stays registered for the later
        // calls. Dropping the table behind the provider's back makes its next statements fail.
        QSqlDatabase side = SideConnection();
        ASSERT_TRUE(QSqlQuery(side).exec(QStringLiteral("DROP TABLE zl_work_info_tb;")));
    }
    emit bus()->SnReqDeleteUserWorkInfoListByDB({3, 7});
    emit bus()->SnReqInsertWorkInfoListByDB({Record("/w/lost.zrlp3", kTime)});
    // The load is also the barrier that ensures the delete and the list insert have failed and
    // been logged before the log text is read.
    EXPECT_TRUE(Load().isEmpty()) << "a failed load still answers, with an empty list";
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "[LOG_CAT_DATABASE][zerlin::DatabaseProvider::RecordDbError")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nSQL执行语句：DELETE FROM zl_work_info_tb WHERE id in (3, 7);")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nSQL执行语句：INSERT INTO zl_work_info_tb")));

    // With the table back, a new row must be committed for everyone: a transaction left open
    // by the failed list insert would keep it invisible to other connections.
    {
        // The recreated table needs the columns that the provider's insert names, as the provider
        // is not restarted here.
        QSqlDatabase side = SideConnection();
        ASSERT_TRUE(QSqlQuery(side).exec(QStringLiteral(
            "CREATE TABLE zl_work_info_tb (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT UNIQUE NOT NULL, "
            "duration INTEGER, singers TINYTEXT, modify_time TIMESTAMP NOT NULL);")));
    }
    ASSERT_GT(Insert(Record(QStringLiteral("/w/after.zrlp3"), kTime)), 0);
    // A separate connection sees committed rows only. The count of 1 is after.zrlp3 alone, since
    // lost.zrlp3 was never stored.
    QSqlDatabase side = SideConnection();
    QSqlQuery count(side);
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM zl_work_info_tb;")));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
}

}  // namespace
