#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "models/model_provider_interface.h"
#include "models/user_work_info.h"

class QSqlError;
class QSqlQuery;

namespace zerlin {

/// Provider kind 5: the works database ("zerlin_local.db", table "zl_work_info_tb") on Qt's
/// default SQLite connection. Lives on its own thread, which opens the connection and runs
/// every statement; reached only through the bus's requests ending in ByDB.
class DatabaseProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    explicit DatabaseProvider(QObject* parent = nullptr);
    ~DatabaseProvider() override;

    QString database_path() const { return database_path_; }

public slots:
    /// Opens (on the first run creates and fills) the database, then connects the requests.
    void SlThreadInit() override;
    /// Answers SnRepGetUserWorksSuccessByDB exactly once, newest change first.
    void SlLoadUserWorkInfoList();
    /// `temporary_id` is the caller's key for the work until it has its database id.
    void SlInsertWorkInfo(int temporary_id, std::shared_ptr<UserWorkInfo> record);
    /// All rows or none; the records get their ids when the transaction commits.
    void SlInsertWorkInfoList(QList<std::shared_ptr<UserWorkInfo>> records);
    void SlUpdateUserWorkInfo(std::shared_ptr<UserWorkInfo> record);
    void SlUpdateUserWorkInfoPath(int id, QString path);
    /// An empty list leaves the stored singers as they are.
    void SlUpdateUserWorkInfoSingers(int id, QStringList names);
    /// An invalid time changes nothing.
    void SlUpdateUserWorkInfoModifyTime(int id, QDateTime time);
    void SlDeleteUserWorkInfoList(QList<int> ids);

private:
    void OpenDatabase();
    void CreateWorkInfoTable();
    void ConnectSignals();
    void RecordDbError(const QSqlError& error, const QString& text);
    /// Copies the recent projects of the earlier versions' configuration file into the table
    /// that was just created.
    void ImportWorksFromAppConfig();
    /// Prepares `statement`, lets `bind` fill in its values and runs it; a failure is logged.
    bool RunPrepared(QSqlQuery& query, const QString& statement, const std::function<void(QSqlQuery&)>& bind);
    /// Begins a transaction and prepares the insert in `query`; on failure nothing stays open.
    bool BeginInsertTransaction(QSqlQuery& query);
    /// Ends the open transaction; a failure is logged.
    bool Commit();
    void RollBack();

    QString database_path_;
    QSqlDatabase database_;
};

}  // namespace zerlin
