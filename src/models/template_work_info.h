#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zerlin {

/// One built-in template work, as the resource provider answers it.
class TemplateWorkInfo {
public:
    QString project_path;  // absolute path of the ".zrlp3" file
    QStringList singers;
    int duration = 0;  // seconds
    QStringList styles;
    int sort = 0;
};

}  // namespace zerlin
