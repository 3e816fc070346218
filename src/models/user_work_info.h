#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zerlin {

/// One row of the works database. Shared between the GUI thread and the database provider
/// through std::shared_ptr; the provider writes `id` of an inserted record before it answers.
class UserWorkInfo {
public:
    int id = -1;  // -1 until the row exists
    QString path;
    int duration = 0;  // seconds
    QDateTime modify_time;
    QStringList singers;
};

}  // namespace zerlin
