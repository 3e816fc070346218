#pragma once
// A scripted stand-in for the works database provider: answers the bus's database requests on
// the test's thread, with chosen row ids or an insert failure.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

#include "models/user_work_info.h"

namespace zerlin::testing {

class FakeWorksDatabase : public QObject {
    Q_OBJECT
public:
    struct Insert {
        int temporary_id = 0;
        UserWorkInfo record;  // as it arrived
    };

    /// Connects to the bus; answers go out queued, as from the provider's thread.
    FakeWorksDatabase();

    /// Row ids handed out by the next inserts, in order; an insert with none left fails.
    void set_row_ids(QList<int> ids) { row_ids_ = std::move(ids); }
    /// The list answered to SnReqGetUserWorkInfoListByDB.
    void set_rows(QList<std::shared_ptr<UserWorkInfo>> rows) { rows_ = std::move(rows); }
    /// While held, insert answers wait for ReleaseAnswers.
    void set_hold_answers(bool hold) { hold_answers_ = hold; }
    void ReleaseAnswers();

    const QList<Insert>& inserts() const { return inserts_; }
    const QList<UserWorkInfo>& updates() const { return updates_; }
    const QList<std::pair<int, QString>>& path_updates() const { return path_updates_; }
    const QList<QList<int>>& deletes() const { return deletes_; }
    int list_requests() const { return list_requests_; }

private:
    void OnInsert(int temporary_id, std::shared_ptr<UserWorkInfo> record);

    QList<int> row_ids_;
    QList<std::shared_ptr<UserWorkInfo>> rows_;
    bool hold_answers_ = false;
    QList<std::function<void()>> held_;
    QList<Insert> inserts_;
    QList<UserWorkInfo> updates_;
    QList<std::pair<int, QString>> path_updates_;
    QList<QList<int>> deletes_;
    int list_requests_ = 0;
};

}  // namespace zerlin::testing
