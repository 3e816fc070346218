// Legacy project import: ProjectFileManager::LoadLegacyProjectFile and
// ProjectFileManager::ImportLegacyProject.
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tempo.h"
#include "works/bean/track_color_palette.h"
#include "works/bean/work.h"
#include "util/regular_file.h"
#include "works/project/internal/curve_line.h"
#include "works/project/internal/import_common.h"
#include "works/project/nrbf/qnrbf_stream.h"
#include "works/project/nrbf/zl_app_model.h"
#include "works/project/nrbf/zl_singing_track.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"
#include "zerlin_model.pb.h"

namespace zerlin {

namespace {

[[noreturn]] void Refuse() {
    throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kDamaged);
}

// Lyric of an old note: "-" stays, otherwise only its Han characters, "啦" when none remain.
QString ImportedLyric(const QString& old_lyric) {
    static const QRegularExpression kNotHan(QStringLiteral("[^\\p{Script=Han}]"));
    if (old_lyric == QLatin1String("-")) {
        return old_lyric;
    }
    // Most lyrics are Han characters of the basic plane already: no expression is run for them.
    const bool all_han = !old_lyric.isEmpty() && std::all_of(old_lyric.cbegin(), old_lyric.cend(), [](QChar c) {
        return !c.isSurrogate() && c.script() == QChar::Script_Han;
    });
    if (all_han) {
        return old_lyric;
    }
    QString lyric = old_lyric;
    lyric.remove(kNotHan);
    return lyric.isEmpty() ? QStringLiteral("啦") : lyric;
}

// The old numbering lies 12 above the work's.
int ImportedKey(qint32 old_key) {
    if (old_key < std::numeric_limits<qint32>::min() + 12) {
        Refuse();
    }
    return old_key - 12;
}

// Start and end of an old note in 64 bits; a note reaching past the longest work is refused
// before any pattern is sized by it.
qint64 CheckedEnd(const QNrbf::ZLNote& note) {
    const qint64 end = static_cast<qint64>(note.start) + note.length;
    CheckTicks(note.start);
    CheckTicks(note.length);
    CheckTicks(end);
    return end;
}

// Lyrics and syllables repeat throughout a song: each distinct one is converted once and its text
// shared by the notes. A song of ever new texts gains nothing, so the tables stop growing.
constexpr qsizetype kMaxSharedTexts = 4096;

void AddNotes(const QNrbf::ZLSingingTrack& old_track, SingPattern* pattern) {
    QHash<QString, QString> first_syllables;
    QList<std::shared_ptr<Note>> notes;
    notes.reserve(old_track.notes.size());
    for (const QNrbf::ZLNote& old_note : old_track.notes) {
        if (old_note.skip != 0) {
            continue;
        }
        CheckedEnd(old_note);  // refuses a note beyond the longest work
        auto note = std::make_shared<Note>(old_note.start, old_note.length, ImportedKey(old_note.key));
        const QString lyric = ImportedLyric(old_note.lyric);
        note->set_lyric(lyric);
        if (const auto known = first_syllables.constFind(lyric); known != first_syllables.constEnd()) {
            note->SetPronunciation(known.value());
        } else {
            const QString syllable =
                lyric == QLatin1String("-") ? lyric : QString::fromStdString(Pinyin::GetFirstPinyin(lyric));
            if (first_syllables.size() < kMaxSharedTexts) {
                first_syllables.insert(lyric, syllable);
            }
            note->SetPronunciation(syllable);
        }
        notes.append(std::move(note));
    }
    pattern->AddNotes(std::move(notes));
    if (pattern->GetNoteCount() == 0) {
        return;
    }
    // The whole text decides phrases; its syllables win when there is one per note.
    const std::vector<std::string> syllables = Pinyin::TextToPinyin(pattern->JoinLyrics(0, false));
    if (syllables.size() != static_cast<size_t>(pattern->GetNoteCount())) {
        return;
    }
    std::unordered_map<std::string, QString> texts;
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const std::string& syllable = syllables[static_cast<size_t>(i)];
        if (const auto known = texts.find(syllable); known != texts.end()) {
            pattern->GetNote(i)->SetPronunciation(known->second);
            continue;
        }
        const QString text = QString::fromStdString(syllable);
        if (texts.size() < static_cast<size_t>(kMaxSharedTexts)) {
            texts.emplace(syllable, text);
        }
        pattern->GetNote(i)->SetPronunciation(text);
    }
}

// The user pitch line moves back by one bar into the work's pitch scale (11 below the old one).
// An old line may hold millions of points: the nodes stay plain pairs, and the log text stops
// where the logger would cut the line off anyway.
void AddPitchLine(const QList<QNrbf::ZLPitchPoint>& points, qint64 bar_ticks,
                  const std::shared_ptr<SingPattern>& pattern) {
    std::vector<LineNode> nodes;
    nodes.reserve(static_cast<size_t>(points.size()));
    std::string text;
    char item[64];
    for (const QNrbf::ZLPitchPoint& point : points) {
        const qint64 tick = point.tick - bar_ticks;
        if (tick <= 0) {
            continue;
        }
        float value = static_cast<float>(point.value) / 100.0f - 11.0f;
        if (value < 0.0f) {
            value = -1.0f;
        }
        nodes.push_back({static_cast<int32_t>(tick), value});
        if (text.size() >= google::LogMessage::kMaxLogMessageLen) {
            continue;
        }
        const int length = std::snprintf(item, sizeof item, "(%lld, %f)", static_cast<long long>(tick),
                                         static_cast<double>(value));
        text.append(item, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof item) - 1)));
    }
    LOG(INFO) << "Old project user pitch: " << text;
    ReadCurveLine(nodes, pattern->real_pos(), pattern->GetCurve(0));
}

std::shared_ptr<Work> BuildLegacyWork(QByteArray content) {
    if (content.size() > kMaxLegacyFileBytes) {
        throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kTooLarge);
    }
    auto work = std::make_shared<Work>();
    QNrbfStream stream(&content, QIODevice::ReadOnly);
    QNrbf::ZLAppModel model;
    QString magic;
    QString version;
    stream >> magic >> version;
    if (stream.status() != QDataStream::Ok || magic != QLatin1String("ZRLP")) {
        qDebug() << "Failed to read version";
        throw WorksParseError(WorksParseError::kProtoParseFailed, WorksParseError::Detail::kNotWorkFile);
    }
    stream >> model;
    if (stream.status() != QDataStream::Ok) {
        qDebug() << "Failed to parse content";
        Refuse();
    }
    qDebug() << "Successfully load file";

    // The native loader's tempo rules: a work that breaks them could be saved but never opened
    // again, and a tempo of 0 leaves no time base at all.
    if (model.tempos.isEmpty()) {
        Refuse();
    }
    if (model.tempos.size() > kMaxTimelinePoints || model.beats.size() > kMaxTimelinePoints) {
        RefuseBeyond(WorkLimit::kTimelinePoints);
    }
    // Collected and handed over whole: sorted once, the first point of a position kept.
    QList<std::shared_ptr<Tempo>> tempos;
    tempos.reserve(model.tempos.size());
    for (const QNrbf::ZLTempo& tempo : model.tempos) {
        LOG(INFO) << tempo.pos << ", " << tempo.tempo;
        const float bpm = static_cast<float>(tempo.tempo) / 100.0f;
        if (tempo.pos < 0) {
            Refuse();
        }
        if (bpm < 30.0f || bpm > 400.0f) {
            throw WorksParseError(WorksParseError::kInvalidBpm);
        }
        tempos.append(std::make_shared<Tempo>(tempo.pos, bpm));
    }
    work->SetTempoList(std::move(tempos));
    // The pitch line is measured in bars of the first signature, so there must be one.
    if (model.beats.isEmpty()) {
        Refuse();
    }
    QList<std::shared_ptr<Beat>> beats;
    beats.reserve(model.beats.size());
    for (const QNrbf::ZLBeat& beat : model.beats) {
        beats.append(std::make_shared<Beat>(beat.bar_index, beat.numerator, beat.denominator));
    }
    work->SetBeatList(std::move(beats));
    CheckTimeSignatures(*work);
    work->AddTone(0, QStringLiteral("-"));
    work->master().set_volume(1.0f);
    work->set_loop_start(0);
    work->set_loop_end(7680);

    qint64 end_max = 0;
    qint64 total_ticks = 0;
    // Every track makes a pattern as long as the running end maximum, so a track object listed
    // again and again would multiply the memory a small file asks for.
    QSet<const QNrbf::ZLITrack*> seen;
    for (const QSharedPointer<QNrbf::ZLITrack>& entry : model.tracks) {
        if (entry.isNull()) {
            continue;
        }
        if (seen.contains(entry.data())) {
            qDebug() << "Track listed twice";
            Refuse();
        }
        seen.insert(entry.data());
        if (entry->Kind() != 0) {
            continue;
        }
        if (work->GetTrackCount() >= kMaxTrackCount) {
            RefuseBeyond(WorkLimit::kTracks);
        }
        const QSharedPointer<QNrbf::ZLSingingTrack> old_track = entry.staticCast<QNrbf::ZLSingingTrack>();
        auto track = std::make_shared<SingTrack>();
        track->SetSinger(kImportSingerId);
        track->set_volume(static_cast<float>(old_track->volume));
        track->set_pan(static_cast<float>(old_track->pan));
        track->set_mute(old_track->mute);
        track->set_solo(old_track->solo);
        track->set_name(old_track->name);
        track->set_color(TrackColorPalette::GetInstance()->NextColor(-1));

        if (!old_track->notes.isEmpty()) {
            const QNrbf::ZLNote last = old_track->notes.last();  // skipped or not
            end_max = std::max(end_max, CheckedEnd(last));
        }
        CountPatternTicks(end_max, &total_ticks);
        auto pattern = std::make_shared<SingPattern>(0, static_cast<int>(end_max));
        AddNotes(*old_track, pattern.get());

        const std::shared_ptr<Beat> first_beat = work->GetBeat(0);
        const qint64 bar_ticks = static_cast<qint64>(1920 / first_beat->denominator()) * first_beat->numerator();
        if (old_track->user_pitch_line) {
            AddPitchLine(*old_track->user_pitch_line, bar_ticks, pattern);
        }
        track->AddPattern(pattern);
        work->CheckPatternNotes(pattern);
        work->AddTrack(track);
    }
    work->set_duration(static_cast<int>(end_max + 480));
    CheckWorkLimits(*work);  // more tracks or notes than the editor holds would never save
    return work;
}

}  // namespace

std::shared_ptr<Work> ProjectFileManager::LoadLegacyProjectFile(const QString& path, WorksParseError* error) {
    QByteArray content;
    const FileReadStatus read = ReadRegularFile(path, kMaxLegacyFileBytes, &content);
    if (read != FileReadStatus::kOk) {
        qDebug() << "Failed to load file";
        if (error != nullptr) {
            *error = ImportReadError(read, WorksParseError::kFileOpenFailed, WorksParseError::kProtoParseFailed);
        }
        return nullptr;
    }
    return ImportLegacyProject(content, error);
}

std::shared_ptr<Work> ProjectFileManager::ImportLegacyProject(const QByteArray& content, WorksParseError* error) {
    // A refused file always reports its code: a caller whose error object still held 0 would
    // otherwise take the null work for a success.
    return RunBoundedLoad([&] { return BuildLegacyWork(content); }, error);
}

}  // namespace zerlin
