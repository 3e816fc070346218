#pragma once
// Works and file checks the export tests share: sung tracks on a millisecond work and the AIGC
// label read back from an exported file.
#include <QFile>
#include <QString>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <memory>

#include "ai/engine/score_test_support.h"
#include "audio/sdk/audio_sdk.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

/// A singing track with one pattern of two notes between 0.5 s and 1.5 s (ticks are milliseconds).
inline std::shared_ptr<SingTrack> ExportSungTrack(const QString& name, const QString& singer, int pitch = 60) {
    auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), singer);
    track->set_name(name);
    auto pattern = std::make_shared<SingPattern>(0, 2000);
    AddNote(*pattern, 0.5, 0.5, QStringLiteral("la"), pitch);
    AddNote(*pattern, 1.0, 0.5, QStringLiteral("la"), pitch + 2);
    track->AddPattern(pattern);
    return track;
}

/// Four sung tracks, the second muted; the third's name holds a "/".
inline std::shared_ptr<Work> ExportFourTracks(const QString& singer) {
    auto work = MakeMillisecondWork();
    work->set_duration(10000);
    for (const QString& name : {QStringLiteral("主唱"), QStringLiteral("和声"), QStringLiteral("a/b"),
                                QStringLiteral("d")}) {
        work->AddTrack(ExportSungTrack(name, singer));
    }
    work->GetTrack(1)->set_mute(true);
    return work;
}

/// The file's AIGC label; empty when it has none or cannot be read.
inline QString AigcOf(const QString& path) {
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull()) {
        return {};
    }
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto found = properties.find("AIGC");
    return found == properties.end() || found->second.isEmpty()
               ? QString()
               : QString::fromStdString(found->second.front().to8Bit(true));
}

inline double FileSeconds(const QString& path) {
    return audio::sdk::getAudioFileDuration(path.toStdString(), nullptr);
}

}  // namespace zerlin::test
