/*
 * Answers the works-database requests that arrive on the ModelProvider bus from values a test has
 * set beforehand, and keeps each request for later inspection. List requests and inserts are
 * answered by a queued call on this object, so a reply goes out only once the event loop runs.
 * Updates, path updates and deletes are recorded and get no reply. Insert replies can also be
 * parked in held_ until ReleaseAnswers posts them.
 */
#include "fakes/fake_works_database.h"

#include <QMetaObject>

#include "models/model_provider.h"

namespace zerlin::testing {

FakeWorksDatabase::FakeWorksDatabase() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnReqInsertWorkInfoByDB, this, &FakeWorksDatabase::OnInsert);
    connect(bus, &ModelProvider::SnReqGetUserWorkInfoListByDB, this, [this] {
        ++list_requests_;
        QMetaObject::invokeMethod(
            this, [rows = rows_] { emit ModelProvider::GetInstance()->SnRepGetUserWorksSuccessByDB(rows); },
            Qt::QueuedConnection);
    });
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoByDB, this,
            [this](std::shared_ptr<UserWorkInfo> record) { updates_.append(*record); });
    connect(bus, &ModelProvider::SnReqUpdateUserWorkInfoPathByDB, this,
            [this](int id, QString path) { path_updates_.append({id, path}); });
    connect(bus, &ModelProvider::SnReqDeleteUserWorkInfoListByDB, this,
            [this](QList<int> ids) { deletes_.append(ids); });
}

void FakeWorksDatabase::OnInsert(int temporary_id, std::shared_ptr<UserWorkInfo> record) {
    // Stores a copy of the record before any answer runs, so the row id written on success does
    // not show up in inserts().
    inserts_.append({temporary_id, *record});
    std::function<void()> answer;
    if (row_ids_.isEmpty()) {
        answer = [temporary_id, record] {
            emit ModelProvider::GetInstance()->SnRepInsertWorkInfoFailByDb(temporary_id, record);
        };
    } else {
        // The id is taken on arrival, not on answering: with ids 7 and 8, two held inserts still
        // get them in request order.
        const int row_id = row_ids_.takeFirst();
        answer = [temporary_id, record, row_id] {
            record->id = row_id;
            emit ModelProvider::GetInstance()->SnRepInsertWorkInfoSuccessByDb(row_id, temporary_id, record);
        };
    }
    if (hold_answers_) {
        held_.append(answer);
        return;
    }
    QMetaObject::invokeMethod(this, answer, Qt::QueuedConnection);
}

void FakeWorksDatabase::ReleaseAnswers() {
    hold_answers_ = false;
    for (const auto& answer : std::as_const(held_)) {
        QMetaObject::invokeMethod(this, answer, Qt::QueuedConnection);
    }
    held_.clear();
}

}  // namespace zerlin::testing
