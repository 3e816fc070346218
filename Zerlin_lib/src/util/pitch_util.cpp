/*
 * Reads a JSON object of note names into a map once, then answers lookups from it.
 */
#include "util/pitch_util.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gflags/gflags.h>

DEFINE_string(pitch_table_path_client, ":/json/pitch_table", "Pitch table");
DEFINE_string(pitch_table_path, "src/resources/json/pitch_table_new.json", "Pitch table");

namespace zerlin {

// The flag's value is read here, so a later change to it has no effect until Load() runs again.
PitchTable::PitchTable() { Load(); }

void PitchTable::Load() {
    QFile file(QString::fromUtf8(FLAGS_pitch_table_path_client.c_str()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    table_ = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

int PitchTable::Lookup(const QString& name) const {
    const QString key = name.contains(QLatin1Char('/')) ? name.split(QLatin1Char('/')).first() : name;
    // A missing name and a value that does not convert to an integer both give 0.
    return table_.value(key, 0).toInt();
}

}  // namespace zerlin
