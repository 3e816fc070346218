#pragma once
// Writes legacy project files (".zrlp") for tests: the two leading strings, then the old
// project model laid out the way .NET's binary formatter lays out an object graph.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace zerlin::testing {

struct LegacyNoteSpec {
    qint32 start = 0;
    qint32 length = 480;
    qint32 key = 72;
    QString lyric;  // a null string is written as a null reference
    qint32 skip = 0;
};

struct LegacyPointSpec {
    qint32 tick = 0;
    qint32 value = 0;
};

struct LegacyTrackSpec {
    // kRepeat lists the track object written just before once more (a second reference to it).
    enum class Kind { kSinging, kAudio, kNull, kRepeat };
    Kind kind = Kind::kSinging;
    double volume = 0.5;
    double pan = 0.0;
    QString name = QStringLiteral("Track");
    bool mute = false;
    bool solo = false;
    QList<LegacyNoteSpec> notes;
    std::optional<QList<LegacyPointSpec>> pitch_line;
};

struct LegacyProjectSpec {
    QString magic = QStringLiteral("ZRLP");
    QString version = QStringLiteral("2.1.0");
    QList<std::array<qint32, 2>> tempos{{0, 12000}};            // (position, BPM × 100)
    QList<std::array<qint32, 3>> beats{{0, 4, 4}};               // (bar, numerator, denominator)
    QList<LegacyTrackSpec> tracks;
};

/// The whole file: magic, version, and the serialised model.
QByteArray WriteLegacyProject(const LegacyProjectSpec& spec);

}  // namespace zerlin::testing
