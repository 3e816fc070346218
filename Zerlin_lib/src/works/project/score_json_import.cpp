// Score JSON import: ProjectFileManager::LoadScoreJsonFile and ProjectFileManager::ImportScoreJson.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "util/pinyin/pinyin.h"
#include "util/pitch_util.h"
#include "util/regular_file.h"
#include "util/singleton.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/internal/import_common.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"

namespace zerlin {

namespace {

const QString kScoreTrackColor = QStringLiteral("#EC8E59");

[[noreturn]] void Fail(int32_t code) { throw WorksParseError(code); }

// Lenient readers: a key that is absent or holds another JSON type gives the default.
double NumberOr(const QJsonObject& object, QLatin1String key, double fallback) {
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

// Also the default when the number is not whole or does not fit 32 bits.
int IntOr(const QJsonObject& object, QLatin1String key, int fallback) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        return fallback;
    }
    return static_cast<int>(number);
}

QString StringOr(const QJsonObject& object, QLatin1String key, const QString& fallback) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool BoolOr(const QJsonObject& object, QLatin1String key, bool fallback) {
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// Truncates toward zero. Positions far outside any song are refused rather than cast, which
// would be undefined, or turned into patterns too large to hold.
int ToTicks(double ticks) {
    if (!(std::fabs(ticks) <= kMaxWorkTicks)) {
        RefuseBeyond(WorkLimit::kPosition);
    }
    return static_cast<int>(ticks);
}

bool IsOneHanCharacter(const QString& text) {
    return text.size() == 1 && text.at(0).unicode() >= 0x4E00 && text.at(0).unicode() <= 0x9FA5;
}

// Every entry of every phrase, in file order; an entry that is not an object reads as empty.
std::vector<QJsonObject> FlattenEntries(const QJsonArray& utterances) {
    qint64 count = 0;
    for (const QJsonValue& phrase : utterances) {
        count += phrase.isArray() ? phrase.toArray().size() : 0;
    }
    if (count > kMaxNoteCount) {
        RefuseBeyond(WorkLimit::kNotes);
    }
    std::vector<QJsonObject> entries;
    entries.reserve(static_cast<size_t>(count));
    for (const QJsonValue& phrase : utterances) {
        if (!phrase.isArray()) {
            continue;
        }
        for (const QJsonValue& entry : phrase.toArray()) {
            entries.push_back(entry.toObject());
        }
    }
    return entries;
}

double PositionOf(const QJsonObject& entry) { return NumberOr(entry, QLatin1String("position"), 0.0); }

// Gives the converter's syllables to the notes that still say "la", when the converter returns
// one syllable per lyric of the map.
void FillPronunciations(SingPattern* pattern, const std::map<int, QString>& lyrics) {
    QString text;
    for (const auto& entry : lyrics) {
        text += entry.second;
    }
    const std::vector<std::string> syllables = Pinyin::TextToPinyin(text);
    if (syllables.size() != lyrics.size()) {
        return;
    }
    auto syllable = syllables.begin();
    for (const auto& entry : lyrics) {
        const std::shared_ptr<Note>& note = pattern->GetNote(entry.first);
        if (note->pronouncing() == QLatin1String("la")) {
            note->SetPronunciation(QString::fromStdString(*syllable));
        }
        ++syllable;
    }
}

std::shared_ptr<Work> BuildScoreWork(const QByteArray& content) {
    // Refused before the parser is asked: on a large document it fails inside Qt, past any guard.
    if (content.size() > kMaxScoreJsonBytes) {
        throw WorksParseError(WorksParseError::kJsonParseFailed, WorksParseError::Detail::kTooLarge);
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        Fail(WorksParseError::kJsonParseFailed);
    }
    const QJsonObject root = document.object();
    auto work = std::make_shared<Work>();

    const double bpm_read = NumberOr(root, QLatin1String("bpm"), 120.0);
    if (std::fabs(bpm_read) > FLT_MAX) {
        Fail(WorksParseError::kInvalidBpm);  // would not even narrow to a float
    }
    const float bpm = static_cast<float>(bpm_read);
    if (bpm < 30.0f || bpm > 400.0f) {
        Fail(WorksParseError::kInvalidBpm);
    }
    work->AddTempo(0, bpm);

    const int denominator = StringOr(root, QLatin1String("beat_unit"), QStringLiteral("quarter")) == "eighth" ? 8 : 4;
    const int numerator = IntOr(root, QLatin1String("n_beats_one_measure"), 1);
    work->AddBeat(0, numerator, denominator);
    CheckTimeSignatures(*work);  // a numerator below 1 divides by zero, a huge one overflows
    work->AddTone(0, StringOr(root, QLatin1String("clef"), QStringLiteral("C")) + QStringLiteral("大调"));

    const int unit = 480 / denominator;  // ticks of one position unit
    const int measures = IntOr(root, QLatin1String("n_measure"), 12);
    const int initial_length = ToTicks(static_cast<double>(numerator) * measures * unit);
    if (initial_length < 0) {
        RefuseBeyond(WorkLimit::kPosition);
    }
    work->set_duration(initial_length);

    const QJsonArray utterances = root.value(QLatin1String("utterances")).toArray();
    if (utterances.isEmpty()) {
        Fail(WorksParseError::kNoNote);
    }
    auto track = std::make_shared<SingTrack>(kScoreTrackColor, kImportSingerId);
    work->AddTrack(track);
    auto pattern = std::make_shared<SingPattern>(0, work->duration());
    track->AddPattern(pattern);

    std::vector<QJsonObject> entries = FlattenEntries(utterances);
    if (entries.empty()) {
        Fail(WorksParseError::kNoNote);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return PositionOf(a) < PositionOf(b);
    });

    // The first entry, rest or not, sits at tick 0 of the pattern.
    const double origin = PositionOf(entries.front()) * unit;
    const PitchTable* pitches = Singleton<PitchTable>::GetInstance();
    std::map<int, QString> lyrics;  // note index → lyric, slurs left out
    bool pronunciation_missing = false;
    for (const QJsonObject& entry : entries) {
        const double start = PositionOf(entry) * unit - origin;
        const double length = NumberOr(entry, QLatin1String("duration"), 0.0) * unit;
        const QString pitch = StringOr(entry, QLatin1String("pitch"), QStringLiteral("C5"));
        if (pitch == QLatin1String("rest")) {
            continue;
        }
        auto note = std::make_shared<Note>(ToTicks(start), ToTicks(length), pitches->Lookup(pitch));
        if (BoolOr(entry, QLatin1String("is_slur"), false) && pattern->GetNoteCount() > 0) {
            note->set_lyric(QStringLiteral("-"));
            note->SetPronunciation(QStringLiteral("-"));
        } else {
            const QString text = StringOr(entry, QLatin1String("text"), QString());
            note->set_lyric(IsOneHanCharacter(text) ? text : QStringLiteral("啦"));
            const QString pinyin = StringOr(entry, QLatin1String("pinyin"), QString());
            if (pinyin.isEmpty()) {
                note->SetPronunciation(QStringLiteral("la"));
                pronunciation_missing = true;
            } else {
                note->SetPronunciation(pinyin);
            }
            lyrics.emplace(pattern->GetNoteCount(), note->lyric());
        }
        pattern->AddNote(note);
    }
    if (pattern->GetNoteCount() == 0) {
        Fail(WorksParseError::kNoNote);
    }
    if (pronunciation_missing) {
        FillPronunciations(pattern.get(), lyrics);
    }

    // Only the last note (greatest position) stretches the pattern.
    const std::shared_ptr<Note>& last = pattern->GetNote(pattern->GetNoteCount() - 1);
    const int last_end = ToTicks(static_cast<double>(last->start_pos()) + last->width_pos());
    pattern->set_real_dur(std::max(pattern->real_dur(), last_end));
    pattern->set_play_dur(pattern->real_dur());
    work->set_duration(std::max(work->duration(), pattern->real_pos() + pattern->real_dur() + 480));
    work->CheckPatternNotes(pattern);
    CheckWorkLimits(*work);  // the key text, among others, as the work will be saved
    return work;
}

}  // namespace

std::shared_ptr<Work> ProjectFileManager::LoadScoreJsonFile(const QString& path, WorksParseError* error) {
    // Read as bytes: the line ends text mode would normalise are whitespace to the JSON parser.
    QByteArray content;
    const FileReadStatus read = ReadRegularFile(path, kMaxScoreJsonBytes, &content);
    if (read != FileReadStatus::kOk) {
        if (error != nullptr) {
            *error = ImportReadError(read, WorksParseError::kFileNotFound, WorksParseError::kJsonParseFailed);
        }
        return nullptr;
    }
    return ImportScoreJson(content, error);
}

std::shared_ptr<Work> ProjectFileManager::ImportScoreJson(const QByteArray& content, WorksParseError* error) {
    return RunBoundedLoad([&] { return BuildScoreWork(content); }, error);
}

}  // namespace zerlin
