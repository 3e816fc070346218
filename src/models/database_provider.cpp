/*
 * Keeps the list of works in one SQLite table and serves requests that arrive as signals on the
 * ModelProvider bus. SlThreadInit opens the file, creates and fills the table if it is missing,
 * and only then connects the slots, which share the one connection in database_. Single-row
 * changes go through RunPrepared, while the list insert and the first-run import share
 * BeginInsertTransaction and Commit. The load and the single insert answer with bus signals; the
 * other slots report failures only to the log.
 */
#include "models/database_provider.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/app_constants.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "works/config/app_config_store.h"

namespace zerlin {

namespace {

constexpr char kDatabaseProviderCategory[] = "LOG_CAT_DATABASE";
constexpr char kSingerListKey[] = "proj_setting_singer_list";

QString Table() { return QString::fromLatin1(kWorksTableName); }

// UNIQUE on path makes a second insert of the same path fail when it is executed. AUTOINCREMENT
// keeps SQLite from giving a deleted row's id to a new one, so an id still held by a caller cannot
// come to mean another work.
QString CreateStatement() {
    return QStringLiteral(
               "CREATE TABLE %1\n(\nid INTEGER PRIMARY KEY AUTOINCREMENT,\npath TEXT UNIQUE NOT NULL,\n"
               "duration INTEGER,\nsingers TINYTEXT,\nmodify_time TIMESTAMP NOT NULL\n);")
        .arg(Table());
}

// SlLoadUserWorkInfoList reads the columns by position, so their order in CreateStatement is part
// of this query's contract.
QString SelectStatement() { return QStringLiteral("SELECT * FROM %1 ORDER BY modify_time DESC;").arg(Table()); }

QString InsertStatement() {
    return QStringLiteral(
               "INSERT INTO %1 (path, duration, singers, modify_time) "
               "VALUES (:path, :duration, :singers, :modify_time);")
        .arg(Table());
}

QString UpdateStatement() {
    return QStringLiteral(
               "UPDATE %1 SET path = :path, duration = :duration, singers = :singers, "
               "modify_time = :modify_time WHERE id = :id;")
        .arg(Table());
}

QString UpdateTimeStatement() {
    return QStringLiteral("UPDATE %1 SET modify_time = :modify_time WHERE id = :id;").arg(Table());
}

// The path and the singers are bound rather than placed between quotes in the text, so an
// apostrophe in a folder or singer name is stored as itself.
QString UpdatePathStatement() { return QStringLiteral("UPDATE %1 SET path = :path WHERE id = :id;").arg(Table()); }

QString UpdateSingersStatement() {
    return QStringLiteral("UPDATE %1 SET singers = :singers WHERE id = :id;").arg(Table());
}

// Needs at least one id. For 3 and 8 the loop appends "3, 8, ", the chop removes the last comma
// and space, and the text ends in "(3, 8);". With no ids the chop would eat the opening bracket
// instead. Only integers enter the text, so nothing needs quoting.
QString DeleteStatement(const QList<int>& ids) {
    QString text = QStringLiteral("DELETE FROM %1 WHERE id in (").arg(Table());
    for (int id : ids) {
        text += QString::number(id) + QStringLiteral(", ");
    }
    text.chop(2);
    return text + QStringLiteral(");");
}

void BindRow(QSqlQuery& query, const QString& path, int duration, const QString& singers, const QDateTime& time) {
    query.bindValue(QStringLiteral(":path"), path);
    query.bindValue(QStringLiteral(":duration"), duration);
    query.bindValue(QStringLiteral(":singers"), singers);
    query.bindValue(QStringLiteral(":modify_time"), time);
}

// The singers become one text, so "A" and "B" are stored as "A&B", which the load splits again.
// The id is not bound here: an insert has no such placeholder, and the full update adds it itself.
void BindRecord(QSqlQuery& query, const UserWorkInfo& record) {
    BindRow(query, record.path, record.duration, record.singers.join(QLatin1Char('&')), record.modify_time);
}

// The singers of a legacy project, as "project_setting.ini" keeps them under its path.
QString LegacySingers(const QString& path) {
    const QVariant value =
        ModelProvider::GetInstance()->GetProjectSetting(path.toLatin1().constData(), kSingerListKey, QString());
    // An INI value with unquoted commas reads back as a list and a single name as a plain string.
    // Both convert to a list below; any other type counts as no singers.
    const int type = value.typeId();
    if (type != QMetaType::QString && type != QMetaType::QStringList) {
        return QString();
    }
    return value.toStringList().join(QLatin1Char('&'));
}

}  // namespace

DatabaseProvider::DatabaseProvider(QObject* parent) : ModelProviderInterface(parent) {}

DatabaseProvider::~DatabaseProvider() {
    if (database_.isValid() && database_.isOpen()) {
        database_.close();
    }
    // Drops the default connection with its provider, so the next provider (a later start in
    // the same process) adds it afresh on its own thread.
    if (database_.isValid()) {
        // The member has to let go of the connection first, because removeDatabase expects that no
        // QSqlDatabase object still refers to it.
        database_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(QSqlDatabase::defaultConnection));
    }
}

// Qt ties a connection to the thread that made it, so the opening waits for this slot instead of
// happening in the constructor.
void DatabaseProvider::SlThreadInit() {
    OpenDatabase();
    ConnectSignals();
}

void DatabaseProvider::OpenDatabase() {
    database_path_ = AppPaths::DbDir() + QDir::separator() + QString::fromLatin1(kWorksDatabaseFile);
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database_.setDatabaseName(database_path_);
    // The slots are connected even after a failed open. The load then answers with an empty list,
    // and a single insert answers with its failure signal.
    if (!database_.open()) {
        return;
    }
    // The missing table is what marks a first run. Once it exists, even empty, the old list is not
    // imported again.
    if (!database_.tables(QSql::Tables).contains(Table(), Qt::CaseSensitive)) {
        CreateWorkInfoTable();
        ImportWorksFromAppConfig();
    }
}

// If this fails, the import is still tried but stops at its prepare step, since SQLite looks the
// table up when it compiles the insert.
void DatabaseProvider::CreateWorkInfoTable() {
    QSqlQuery query(database_);
    if (!query.exec(CreateStatement())) {
        RecordDbError(query.lastError(), CreateStatement());
    }
}

// These are automatic connections: a request emitted on another thread is queued and runs in this
// object's own thread, one after the other. That is why database_ is used without a lock.
void DatabaseProvider::ConnectSignals() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnReqGetUserWorkInfoListByDB, this, &DatabaseProvider::SlLoadUserWorkInfoList);
    connect(bus, &ModelProvider::SnReqInsertWorkInfoByDB, this, &DatabaseProvider::SlInsertWorkInfo);
    connect(bus, &ModelProvider::SnReqInsertWorkInfoListByDB, this, &DatabaseProvider::SlInsertWorkInfoList);
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoByDB, this, &DatabaseProvider::SlUpdateUserWorkInfo);
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoPathByDB, this, &DatabaseProvider::SlUpdateUserWorkInfoPath);
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoSingersByDB, this,
            &DatabaseProvider::SlUpdateUserWorkInfoSingers);
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoModifyTimeByDB, this,
            &DatabaseProvider::SlUpdateUserWorkInfoModifyTime);
    connect(bus, &ModelProvider::SnReqDeleteUserWorkInfoListByDB, this, &DatabaseProvider::SlDeleteUserWorkInfoList);
}

// `text` is the SQL that failed or, for starting, committing and rolling back a transaction, a
// short description of the step.
void DatabaseProvider::RecordDbError(const QSqlError& error, const QString& text) {
    ZL_LOG_CRITICAL(kDatabaseProviderCategory) << error.text() << "\nSQL执行语句：" << text;
}

void DatabaseProvider::SlLoadUserWorkInfoList() {
    QList<std::shared_ptr<UserWorkInfo>> records;
    QSqlQuery query(database_);
    // The rows are read once from first to last, so the result need not keep earlier ones for
    // going back.
    query.setForwardOnly(true);
    if (query.exec(SelectStatement())) {
        while (query.next()) {
            auto record = std::make_shared<UserWorkInfo>();
            record->id = query.value(0).toInt();
            record->path = query.value(1).toString();
            record->duration = query.value(2).toInt();
            const QString singers = query.value(3).toString();
            // Splitting an empty text with KeepEmptyParts would give one nameless singer, so an
            // empty column leaves the list empty.
            if (!singers.isEmpty()) {
                record->singers = singers.split(QLatin1Char('&'), Qt::KeepEmptyParts);
            }
            record->modify_time = QDateTime::fromString(query.value(4).toString(), Qt::ISODateWithMs);
            records.append(record);
        }
    } else {
        RecordDbError(query.lastError(), SelectStatement());
    }
    // Sent after a failed select too, with an empty list, so the requester gets its answer either
    // way.
    emit ModelProvider::GetInstance()->SnRepGetUserWorksSuccessByDB(records);
}

// A null record is dropped without an answer. Otherwise exactly one of the two signals follows,
// carrying `temporary_id` so the caller can find its entry.
void DatabaseProvider::SlInsertWorkInfo(int temporary_id, std::shared_ptr<UserWorkInfo> record) {
    if (record == nullptr) {
        return;
    }
    QSqlQuery query(database_);
    if (RunPrepared(query, InsertStatement(), [&record](QSqlQuery& q) { BindRecord(q, *record); })) {
        const int new_id = query.lastInsertId().toInt();
        // Set before the signal goes out: the record is shared, so receivers already see the
        // database id in it.
        record->id = new_id;
        emit ModelProvider::GetInstance()->SnRepInsertWorkInfoSuccessByDb(new_id, temporary_id, record);
    } else {
        // A path that is already in the table ends up here, with the record's id unchanged.
        emit ModelProvider::GetInstance()->SnRepInsertWorkInfoFailByDb(temporary_id, record);
    }
}

void DatabaseProvider::SlInsertWorkInfoList(QList<std::shared_ptr<UserWorkInfo>> records) {
    // Nulls go first because the loop dereferences each entry and the id calculation at the end
    // counts them.
    records.removeAll(nullptr);
    if (records.isEmpty()) {
        return;
    }
    QSqlQuery query(database_);
    if (!BeginInsertTransaction(query)) {
        return;
    }
    // The insert was prepared once; each round only replaces the bound values. The first refused
    // row, such as a repeated path, undoes the rows before it.
    for (const auto& record : std::as_const(records)) {
        BindRecord(query, *record);
        if (!query.exec()) {
            RecordDbError(query.lastError(), InsertStatement());
            RollBack();
            return;
        }
    }
    const int last_id = query.lastInsertId().toInt();
    if (!Commit()) {
        return;
    }
    // Ids are counted back from the last one: three records with last id 12 start at 12 - 3 + 1 =
    // 10 and get 10, 11 and 12. This holds because the rows went in one after another inside one
    // transaction, in list order. After a failed commit the records keep their old ids.
    int id = last_id - static_cast<int>(records.size()) + 1;
    for (const auto& record : std::as_const(records)) {
        record->id = id++;
    }
}

// Overwrites all columns but the id, so an empty singer list clears the stored names here, unlike
// in SlUpdateUserWorkInfoSingers. An id without a row changes nothing and is not an error.
void DatabaseProvider::SlUpdateUserWorkInfo(std::shared_ptr<UserWorkInfo> record) {
    if (record == nullptr) {
        return;
    }
    QSqlQuery query(database_);
    RunPrepared(query, UpdateStatement(), [&record](QSqlQuery& q) {
        BindRecord(q, *record);
        q.bindValue(QStringLiteral(":id"), record->id);
    });
}

void DatabaseProvider::SlUpdateUserWorkInfoPath(int id, QString path) {
    QSqlQuery query(database_);
    RunPrepared(query, UpdatePathStatement(), [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":path"), path);
        q.bindValue(QStringLiteral(":id"), id);
    });
}

void DatabaseProvider::SlUpdateUserWorkInfoSingers(int id, QStringList names) {
    if (names.isEmpty()) {
        return;
    }
    QSqlQuery query(database_);
    RunPrepared(query, UpdateSingersStatement(), [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":singers"), names.join(QLatin1Char('&')));
        q.bindValue(QStringLiteral(":id"), id);
    });
}

void DatabaseProvider::SlUpdateUserWorkInfoModifyTime(int id, QDateTime time) {
    if (!time.isValid()) {
        return;
    }
    QSqlQuery query(database_);
    RunPrepared(query, UpdateTimeStatement(), [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":modify_time"), time);
        q.bindValue(QStringLiteral(":id"), id);
    });
}

void DatabaseProvider::SlDeleteUserWorkInfoList(QList<int> ids) {
    if (ids.isEmpty()) {
        return;
    }
    // One statement for all ids, so the rows go together or not at all; ids without a row simply
    // match nothing.
    const QString statement = DeleteStatement(ids);
    QSqlQuery query(database_);
    if (!query.exec(statement)) {
        RecordDbError(query.lastError(), statement);
    }
}

void DatabaseProvider::ImportWorksFromAppConfig() {
    AppConfigStore store;
    const AppConfigStore::RecentProjects* projects = store.Load();
    if (projects == nullptr || projects->empty()) {
        return;
    }
    QSqlQuery query(database_);
    if (!BeginInsertTransaction(query)) {
        return;
    }
    // Row by row rather than one batch: the import runs only once, so a row the table refuses
    // (a path listed twice) is skipped instead of losing every other work of the old list.
    for (const proto::RecentProject& project : *projects) {
        const QString path = QString::fromStdString(project.file_path());
        // Text that is not a whole decimal number gives 0, so a bad duration does not cost the
        // work its row.
        const int duration = QString::fromStdString(project.duration()).toInt(nullptr, 10);
        const QDateTime time = QDateTime::fromString(QString::fromStdString(project.last_modify_time()), Qt::ISODateWithMs);
        BindRow(query, path, duration, LegacySingers(path), time);
        // A row refused by a constraint undoes only its own insert and leaves the transaction
        // open, so the Commit below still keeps the others.
        if (!query.exec()) {
            RecordDbError(query.lastError(), InsertStatement());
        }
    }
    Commit();
}

// The caller owns `query` so that it can still read results from it afterwards, as
// SlInsertWorkInfo does with the new id. `bind` runs only after a successful prepare, and a
// failure of either step is logged from the same query.
bool DatabaseProvider::RunPrepared(QSqlQuery& query, const QString& statement,
                                   const std::function<void(QSqlQuery&)>& bind) {
    if (query.prepare(statement)) {
        bind(query);
        if (query.exec()) {
            return true;
        }
    }
    RecordDbError(query.lastError(), statement);
    return false;
}

// After true the caller has an open transaction to end with Commit or RollBack, and `query` is
// ready for repeated binding and running. After false it must do neither.
bool DatabaseProvider::BeginInsertTransaction(QSqlQuery& query) {
    if (!database_.transaction()) {
        RecordDbError(database_.lastError(), QStringLiteral("开启事务失败"));
        return false;
    }
    if (!query.prepare(InsertStatement())) {
        RecordDbError(query.lastError(), InsertStatement());
        // Otherwise every later statement would run inside the abandoned transaction.
        RollBack();
        return false;
    }
    return true;
}

bool DatabaseProvider::Commit() {
    if (database_.commit()) {
        return true;
    }
    // The error comes from the connection, as no QSqlQuery takes part in a commit.
    RecordDbError(database_.lastError(), QStringLiteral("提交事务失败"));
    return false;
}

// A failure is only logged, since both callers give up their insert right after this.
void DatabaseProvider::RollBack() {
    if (!database_.rollback()) {
        RecordDbError(database_.lastError(), QStringLiteral("回滚失败"));
    }
}

}  // namespace zerlin
