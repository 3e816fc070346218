// Writes the template works' project files with the project's own writer.
//
//     make_template_works <spec.json> <output folder>
//
// The template list is a JSON array made by make_templates.py; each element names a folder, a file, a
// tempo, a singer, notes ([start tick, length, key, lyric, pinyin]) and an accompaniment file
// that already lies in that folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace {

std::shared_ptr<zerlin::Work> MakeWork(const QJsonObject& spec) {
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, static_cast<float>(spec.value(QStringLiteral("bpm")).toDouble()));
    work->AddBeat(0, 4, 4);
    work->AddTone(0, spec.value(QStringLiteral("key")).toString());
    const int end_tick = spec.value(QStringLiteral("end_tick")).toInt();
    work->set_duration(end_tick);

    auto voice = std::make_shared<zerlin::SingTrack>(spec.value(QStringLiteral("color")).toString(),
                                                     spec.value(QStringLiteral("singer_id")).toString());
    voice->set_name(spec.value(QStringLiteral("singer")).toString());
    auto pattern = std::make_shared<zerlin::SingPattern>(0, end_tick);
    const QJsonArray notes = spec.value(QStringLiteral("notes")).toArray();
    for (const QJsonValue& value : notes) {
        const QJsonArray n = value.toArray();
        auto note = std::make_shared<zerlin::Note>(n.at(0).toInt(), n.at(1).toInt(), n.at(2).toInt());
        note->set_lyric(n.at(3).toString());
        note->SetPronunciation(n.at(4).toString());
        pattern->AddNote(note);
    }
    voice->AddPattern(pattern);
    work->AddTrack(voice);

    auto backing = std::make_shared<zerlin::AudioTrack>();
    backing->set_name(QStringLiteral("伴奏"));
    // Only the file name matters: the loader finds a clip named after its MD5 next to the project.
    const QString clip_file = spec.value(QStringLiteral("accompaniment")).toString();
    backing->AddPattern(std::make_shared<zerlin::AudioPattern>(clip_file, QStringLiteral("伴奏"), 0, end_tick, 0,
                                                               end_tick));
    work->AddTrack(backing);
    return work;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_template_works <spec.json> <output folder>\n");
        return 2;
    }
    QFile spec_file(QString::fromLocal8Bit(argv[1]));
    if (!spec_file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QJsonArray specs = QJsonDocument::fromJson(spec_file.readAll()).array();
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (const QJsonValue& value : specs) {
        const QJsonObject spec = value.toObject();
        const QDir folder(output.filePath(spec.value(QStringLiteral("folder")).toString()));
        const QString path = folder.filePath(spec.value(QStringLiteral("file")).toString());
        if (!zerlin::ProjectFileManager::SaveProject(MakeWork(spec), path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
