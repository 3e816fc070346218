/*
 * Feeds score JSON to the import as bytes, as built objects and as files, then checks the
 * resulting work or the error code of a refusal. Most tests build entries, wrap them into a score,
 * import it through the fixture and inspect the pattern of the first track, so a work has to be
 * tested for null before it is looked into. Expected ticks follow from the position unit, 120
 * ticks for a quarter and 60 for an eighth. The last two tests change a complete score at random
 * with fixed seeds and demand only that work and error code agree.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

#include "support/byte_mutation.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"
#include "works/project/works_parse_error.h"

namespace zerlin {
namespace {

class ScoreJsonImportTest : public ::testing::Test {
protected:
    // Loaded once for the whole suite: the syllables expected for notes without pinyin, such as
    // "hang" and "ye", come from the dictionary.
    static void SetUpTestSuite() { ASSERT_TRUE(Pinyin::LoadDictionary()); }

    // The error is reset first, so a code left by an earlier import of the same test cannot pass
    // for the result of this one.
    std::shared_ptr<Work> Import(const QByteArray& content) {
        error = WorksParseError(WorksParseError::kUnknown);
        return ProjectFileManager().ImportScoreJson(content, &error);
    }
    // Serialises the object and takes the byte route, so built scores go through the same JSON
    // parsing as raw text.
    std::shared_ptr<Work> Import(const QJsonObject& score) { return Import(QJsonDocument(score).toJson()); }

    // The work must have a singing track at index 0, because the cast result is dereferenced
    // unchecked. Callers assert that the work is not null before they come here.
    static std::shared_ptr<SingPattern> PatternOf(const Work& work) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(work.GetTrack(0));
        return std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0));
    }

    // Holds the outcome of the latest Import only; a test that imports twice must read it in
    // between.
    WorksParseError error{WorksParseError::kUnknown};
};

// Position and duration count units of the score's beat, not ticks: with the default quarter,
// Entry(8, 4) lies 8 × 120 = 960 ticks after position 0 and is 480 ticks wide.
QJsonObject Entry(double position, double duration, const QString& pitch = QStringLiteral("C5")) {
    return QJsonObject{{"position", position}, {"duration", duration}, {"pitch", pitch}};
}

QJsonObject Entry(double position, double duration, const QString& text, const QString& pinyin) {
    QJsonObject entry = Entry(position, duration);
    entry["text"] = text;
    // A null QString leaves the key out, which is how the tests express a missing pronunciation.
    // An empty but non-null string would still be written as a key.
    if (!pinyin.isNull()) {
        entry["pinyin"] = pinyin;
    }
    return entry;
}

// One phrase holding the entries, plus any top-level keys.
QJsonObject Score(const QJsonArray& entries, QJsonObject top = {}) {
    // The entries are wrapped in a QJsonValue so that the braces make an array with the phrase as
    // its one element. Taken as a copy of the same array type instead, the entries would sit one
    // level too high.
    top["utterances"] = QJsonArray{QJsonValue(entries)};
    return top;
}

// The codes fall into groups: 3 for content that is not a JSON object, 7 for a tempo outside its
// range, 4 when no note is left to import, and 5 for measures, positions or durations that cannot
// be used.
TEST_F(ScoreJsonImportTest, RefusesBadScoresWithTheirCodes) {
    const QJsonArray one_note{Entry(0, 4)};
    struct Case {
        const char* name;
        QByteArray content;
        int32_t code;
    };
    // Cases hold bytes rather than objects, since broken text and a top-level array cannot be
    // expressed as a QJsonObject.
    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(); };
    const Case cases[] = {
        {"not JSON", "{\"bpm\": ", 3},
        {"top level is an array", "[1, 2]", 3},
        {"empty content", "", 3},
        // The tempo is checked before the notes are even looked at.
        {"bpm 29.9", json(QJsonObject{{"bpm", 29.9}}), 7},
        {"bpm 400.5", json(Score(one_note, {{"bpm", 400.5}})), 7},
        {"bpm beyond float", json(Score(one_note, {{"bpm", 1e300}})), 7},
        {"no utterances", json(QJsonObject{{"bpm", 100}}), 4},
        {"utterances not an array", json(QJsonObject{{"utterances", 5}}), 4},
        {"only empty phrases", json(QJsonObject{{"utterances", QJsonArray{QJsonArray{}, 3}}}), 4},
        {"only rests", json(Score({Entry(0, 4, "rest"), Entry(4, 4, "rest")})), 4},
        // Beats per measure of 0 or less would divide by zero in the bar arithmetic.
        {"zero beats per measure", json(Score(one_note, {{"n_beats_one_measure", 0}})), 5},
        {"negative beats per measure", json(Score(one_note, {{"n_beats_one_measure", -3}})), 5},
        {"bar too long for the work", json(Score(one_note, {{"n_beats_one_measure", 100000000}, {"n_measure", 0}})), 5},
        {"negative measure count", json(Score(one_note, {{"n_measure", -1}})), 5},
        {"position beyond any song", json(Score({Entry(0, 4), Entry(1e12, 4)})), 5},
        {"duration beyond any song", json(Score({Entry(0, 1e9)})), 5},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one wrong case does not hide those after it; the name
        // tells which one failed.
        EXPECT_EQ(Import(c.content), nullptr) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
}

// The accepted side of the limits whose refused neighbours are 29.9 and 400.5 above. Both values
// are exact in a float, so comparing with EXPECT_EQ needs no tolerance.
TEST_F(ScoreJsonImportTest, TempoBoundsAreInclusive) {
    for (const double bpm : {30.0, 400.0}) {
        const auto work = Import(Score({Entry(0, 4)}, {{"bpm", bpm}}));
        ASSERT_NE(work, nullptr) << bpm;
        EXPECT_EQ(work->GetTempo(0)->bpm(), static_cast<float>(bpm));
    }
}

// The score has no key besides its utterances, so the tempo, beat and key seen here are the
// defaults. Its one note ends at 4 × 120 = 480, well inside the pattern, and therefore does not
// influence the lengths.
TEST_F(ScoreJsonImportTest, DefaultsMakeQuarterBeatOfOneAndCMajor) {
    const auto work = Import(Score({Entry(0, 4)}));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(error.code(), 0);
    ASSERT_EQ(work->GetTempoCount(), 1);
    EXPECT_EQ(work->GetTempo(0)->pos(), 0);
    EXPECT_EQ(work->GetTempo(0)->bpm(), 120.0f);
    ASSERT_EQ(work->GetBeatCount(), 1);
    EXPECT_EQ(work->GetBeat(0)->numerator(), 1);
    EXPECT_EQ(work->GetBeat(0)->denominator(), 4);
    ASSERT_EQ(work->GetToneCount(), 1);
    EXPECT_EQ(work->GetTone(0)->tone(), QStringLiteral("C大调"));
    EXPECT_EQ(work->loop_end(), 0);  // not set by this import

    ASSERT_EQ(work->GetTrackCount(), 1);
    const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
    // The score names neither colour nor singer; both are constants supplied by the import.
    EXPECT_EQ(track->color(), "#EC8E59");
    EXPECT_EQ(track->singer_id(), "f532206c-47de-4103-9017-cbb91b3f9366");
    // 1 beat × 12 measures × 120 ticks: the initial length counts position units, not beats.
    const auto pattern = PatternOf(*work);
    EXPECT_EQ(pattern->real_pos(), 0);
    EXPECT_EQ(pattern->real_dur(), 1440);
    EXPECT_EQ(pattern->play_dur(), 1440);
    EXPECT_EQ(work->duration(), 1920);  // the pattern's end + 480
}

TEST_F(ScoreJsonImportTest, ReadsSignatureKeyAndEighthPositionUnit) {
    // The notes end at (5 + 4 - 3) × 60 = 360 ticks, short of the 720 the measures give, so the
    // pattern length comes from the measures alone.
    const auto work = Import(Score({Entry(3, 2), Entry(5, 4)},
                                   {{"beat_unit", "eighth"}, {"n_beats_one_measure", 6}, {"clef", "F"},
                                    {"n_measure", 2}}));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetBeat(0)->numerator(), 6);
    EXPECT_EQ(work->GetBeat(0)->denominator(), 8);
    EXPECT_EQ(work->GetTone(0)->tone(), QStringLiteral("F大调"));
    const auto pattern = PatternOf(*work);
    EXPECT_EQ(pattern->GetNote(1)->start_pos(), 120);  // 2 units of 60 ticks after the first
    EXPECT_EQ(pattern->GetNote(1)->width_pos(), 240);
    EXPECT_EQ(pattern->real_dur(), 720);               // 6 × 2 × 60
}

TEST_F(ScoreJsonImportTest, PlacesNotesFromFirstEntryInPositionOrder) {
    struct Case {
        const char* name;
        QJsonObject score;
        // Starts are relative to the earliest entry of the score, which may be a rest.
        QList<std::pair<int, int>> notes;  // (start, width)
    };
    // Traced by hand: a rest yields no note but still sets the origin, so the note at 4 starts at
    // 480 after a rest at 0, yet at 0 without it. Positions 16, 4 and 8 from two phrases are
    // sorted together and become 12, 0 and 4 units after the first. A duration of 0.99 gives 118.8
    // ticks, cut to 118. The bare number 7 counts as an entry with position and duration 0, which
    // puts the real note at 2 × 120 = 240.
    const Case cases[] = {
        {"second entry at 8", Score({Entry(0, 4), Entry(8, 4)}), {{0, 480}, {960, 480}}},
        {"rest first", Score({Entry(0, 4, "rest"), Entry(4, 4)}), {{480, 480}}},
        {"no rest first", Score({Entry(4, 4)}), {{0, 480}}},
        {"phrases out of order",
         QJsonObject{{"utterances", QJsonArray{QJsonArray{Entry(16, 2), Entry(4, 2)}, QJsonArray{Entry(8, 1)}}}},
         {{0, 240}, {480, 120}, {1440, 240}}},
        {"fractional positions truncate", Score({Entry(0, 1), Entry(0.5, 0.99)}), {{0, 120}, {60, 118}}},
        {"number in a phrase", Score({Entry(2, 4), QJsonValue(7)}), {{0, 0}, {240, 480}}},
    };
    for (const Case& c : cases) {
        const auto work = Import(c.score);
        ASSERT_NE(work, nullptr) << c.name;
        const auto pattern = PatternOf(*work);
        // Must be an ASSERT: the loop runs to the pattern's count and indexes the expected list
        // with it, so a surplus note would read past the list's end.
        ASSERT_EQ(pattern->GetNoteCount(), c.notes.size()) << c.name;
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            EXPECT_EQ(pattern->GetNote(i)->start_pos(), c.notes[i].first) << c.name << " note " << i;
            EXPECT_EQ(pattern->GetNote(i)->width_pos(), c.notes[i].second) << c.name << " note " << i;
        }
    }
}

// The pitch is looked up as a whole string: "D#4/Eb4" is known, while "Eb4" alone is not. An
// unknown name does not refuse the score; the note stays, with key 0 and state 3.
TEST_F(ScoreJsonImportTest, LooksUpKeysAndChecksNotes) {
    const auto work = Import(Score({Entry(0, 4, "D#4/Eb4"), Entry(4, 4, "Eb4"), Entry(8, 4, "C5")}));
    ASSERT_NE(work, nullptr);
    const auto pattern = PatternOf(*work);
    EXPECT_EQ(pattern->GetNote(0)->key_index(), 63);
    EXPECT_EQ(pattern->GetNote(1)->key_index(), 0);
    EXPECT_EQ(pattern->GetNote(1)->state(), 3);  // outside 24..95
    EXPECT_EQ(pattern->GetNote(2)->key_index(), 72);
    EXPECT_EQ(pattern->GetNote(2)->state(), 5);
}

// A slur needs a note before it, so the first entry keeps its lyric and pinyin although it is
// flagged, while the second turns into "-" and loses both. Lyrics of two characters or of Latin
// letters are replaced by 啦, but their given pinyin "x" and "y" survive. The last entry has
// neither key and gets both defaults.
TEST_F(ScoreJsonImportTest, KeepsOnlySingleHanCharacterLyricsAndHandlesSlurs) {
    QJsonObject first_slur = Entry(0, 4, QStringLiteral("你"), QStringLiteral("ni"));
    first_slur["is_slur"] = true;
    QJsonObject later_slur = Entry(4, 4, QStringLiteral("好"), QStringLiteral("hao"));
    later_slur["is_slur"] = true;
    const auto work = Import(Score({first_slur, later_slur, Entry(8, 4, QStringLiteral("你好"), "x"),
                                    Entry(12, 4, QStringLiteral("a"), "y"), Entry(16, 4)}));
    ASSERT_NE(work, nullptr);
    const auto pattern = PatternOf(*work);
    const char* lyrics[] = {"你", "-", "啦", "啦", "啦"};
    const char* pronunciations[] = {"ni", "-", "x", "y", "la"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pattern->GetNote(i)->lyric(), QString::fromUtf8(lyrics[i])) << i;
        EXPECT_EQ(pattern->GetNote(i)->pronouncing(), QString::fromUtf8(pronunciations[i])) << i;
    }
}

TEST_F(ScoreJsonImportTest, ConverterRunsOnlyWhenAPronunciationIsMissing) {
    // With every pinyin given, even a literal "la" stands: the converter is not asked.
    auto work = Import(Score({Entry(0, 4, QStringLiteral("中"), "la"), Entry(4, 4, QStringLiteral("行"), "hang")}));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(PatternOf(*work)->GetNote(0)->pronouncing(), "la");

    // One missing: every note still saying "la" gets its syllable in the context of all lyrics
    // (行 reads "hang" in 行业); given pinyin other than "la" stays; the slur is not in the text.
    QJsonObject slur = Entry(12, 4);
    slur["is_slur"] = true;
    // The pinyin "la" given for 业 looks the same as the default, so once 行 has none and the
    // converter runs, it is replaced as well.
    work = Import(Score({Entry(0, 4, QStringLiteral("中"), "zz"), Entry(4, 4, QStringLiteral("行"), QString()),
                         Entry(8, 4, QStringLiteral("业"), "la"), slur}));
    ASSERT_NE(work, nullptr);
    const auto pattern = PatternOf(*work);
    EXPECT_EQ(pattern->GetNote(0)->pronouncing(), "zz");
    EXPECT_EQ(pattern->GetNote(1)->pronouncing(), "hang");
    EXPECT_EQ(pattern->GetNote(2)->pronouncing(), "ye");
    EXPECT_EQ(pattern->GetNote(3)->pronouncing(), "-");
}

TEST_F(ScoreJsonImportTest, LastNoteStretchesPatternAndWork) {
    // Ends at 960, inside the initial 1440: nothing grows.
    auto work = Import(Score({Entry(0, 8)}));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(PatternOf(*work)->real_dur(), 1440);
    EXPECT_EQ(work->duration(), 1920);  // pattern end + 480 is larger than the initial 1440

    // Only the last note counts, even when an earlier one ends later.
    work = Import(Score({Entry(0, 40), Entry(20, 4)}));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(PatternOf(*work)->real_dur(), 2880);
    EXPECT_EQ(PatternOf(*work)->play_dur(), 2880);
    EXPECT_EQ(work->duration(), 3360);
    // One value per tick with both ends included, 2880 + 1, so the curves have to grow together
    // with the pattern.
    EXPECT_EQ(PatternOf(*work)->GetCurve(0).size(), 2881);
}

TEST_F(ScoreJsonImportTest, LoadsTextFileAndReportsMissingOrUnopenableOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WorksParseError file_error(WorksParseError::kUnknown);
    EXPECT_EQ(ProjectFileManager().LoadScoreJsonFile(dir.filePath("none.json"), &file_error), nullptr);
    EXPECT_EQ(file_error.code(), 1);
    // A directory exists under the name but cannot be opened as a file, which separates code 2
    // from the code 1 of a missing path.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
    EXPECT_EQ(ProjectFileManager().LoadScoreJsonFile(dir.filePath("folder.json"), &file_error), nullptr);
    EXPECT_EQ(file_error.code(), 2);

    QFile file(dir.filePath("score.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The escaped bytes are 你 in UTF-8. With no pinyin given, "ni" at the end shows that the text
    // was decoded properly and reached the converter; the CRLF line ends must not disturb the
    // parse.
    file.write("{\"bpm\": 90,\r\n \"utterances\": [[{\"position\": 0, \"duration\": 4, \"text\": \"\xE4\xBD\xA0\"}]]}\r\n");
    // Closing flushes the buffered text, which has to be on disk before the loader opens the file
    // by name.
    file.close();
    const auto work = ProjectFileManager().LoadScoreJsonFile(file.fileName(), &file_error);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(file_error.code(), 0);
    EXPECT_EQ(work->GetTempo(0)->bpm(), 90.0f);
    EXPECT_EQ(PatternOf(*work)->GetNote(0)->pronouncing(), "ni");
}

TEST_F(ScoreJsonImportTest, OpenProjectRoutesJsonAndTxtNamesHere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray score = QJsonDocument(Score({Entry(0, 4)})).toJson();
    // All three files receive the same valid score, so only the name can make the outcomes differ.
    // Each QFile closes, and so flushes, when its iteration ends.
    for (const char* name : {"a.json", "a.txt", "a.JSON"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(score);
    }
    WorksParseError open_error(WorksParseError::kUnknown);
    for (const char* name : {"a.json", "a.txt"}) {
        const auto work = ProjectFileManager().OpenProject(dir.filePath(name), &open_error);
        ASSERT_NE(work, nullptr) << name;
        EXPECT_EQ(PatternOf(*work)->GetNoteCount(), 1) << name;
    }
    // The suffix test is case-sensitive: this one goes to the native reader, which refuses it.
    EXPECT_EQ(ProjectFileManager().OpenProject(dir.filePath("a.JSON"), &open_error), nullptr);
    EXPECT_EQ(open_error.code(), 5);
}

// A score that uses every key, as the seed of the mutation tests.
QJsonObject FullScore() {
    // The slur has no text or pinyin, and 眠 below lacks its pinyin, so an unchanged seed also
    // passes through slur handling and the converter.
    QJsonObject slur = Entry(12, 2, "G4");
    slur["is_slur"] = true;
    return QJsonObject{
        {"bpm", 96}, {"beat_unit", "quarter"}, {"n_beats_one_measure", 4}, {"clef", "G"}, {"n_measure", 8},
        {"utterances", QJsonArray{QJsonArray{Entry(0, 4, "rest"), Entry(4, 4, QStringLiteral("春"), "chun"),
                                             Entry(8, 4, QStringLiteral("眠"), QString()), slur},
                                  QJsonArray{Entry(16, 8, "F#4/Gb4"), Entry(24, 3, QStringLiteral("晓"), "xiao")}}},
    };
}

// The rule for any input: a work comes with code 0 and at least one note, and a null work with 3,
// 4, 5 or 7. Codes 1 and 2 concern files and cannot arise from content in memory. The counter lets
// the caller prove that some inputs were accepted.
void ExpectConsistent(const std::shared_ptr<Work>& work, const WorksParseError& error, int* imported) {
    if (work != nullptr) {
        ++*imported;
        EXPECT_EQ(error.code(), 0);
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
        EXPECT_GE(std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0))->GetNoteCount(), 1);
    } else {
        EXPECT_TRUE(error.code() == 3 || error.code() == 4 || error.code() == 5 || error.code() == 7)
            << error.code();
    }
}

// Random changes to the score's text. Fixed seed; no sanitizer report allowed.
TEST_F(ScoreJsonImportTest, MutatedScoresNeverCrash) {
    // Compact form has no indentation, so changes are not wasted on white space between tokens.
    const QByteArray seed = QJsonDocument(FullScore()).toJson(QJsonDocument::Compact);
    // Digits, number signs, JSON punctuation and the letters of true, false and null, so that a
    // fair share of the changed texts still parses and gets beyond the JSON reader.
    const QByteArray alphabet = "0123456789-.eE[]{}\",:truefalsn ";
    std::mt19937 random(11);
    int imported = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seed;
        testing::MutateBytes(bytes, random, 3, alphabet);
        ExpectConsistent(Import(bytes), error, &imported);
    }
    // Without this the test would also pass if every round were refused and no notes were ever
    // built.
    EXPECT_GT(imported, 0);
}

// Valid JSON whose values take edge forms: zero, negative, huge and fractional numbers, other
// types, odd pitch names. Text mutations rarely produce these.
TEST_F(ScoreJsonImportTest, EdgeValuesNeverCrash) {
    // Includes values on both sides of the 32-bit integer range, 29.99 just under the lowest
    // tempo, 400 exactly at the highest, and pitch names with one or both halves missing.
    const QJsonValue edges[] = {0, -1, 0.5, 29.99, 400, 2147483647.0, 2147483648.0, -2147483649.0, 1e7, 1e10,
                                -1e10, 1e308, -1e308, QJsonValue::Null, true, "eighth", "rest", "", "C5/",
                                "/", "B9", QJsonArray{}, QJsonObject{}};
    const char* top_keys[] = {"bpm", "beat_unit", "n_beats_one_measure", "clef", "n_measure"};
    const char* entry_keys[] = {"position", "duration", "pitch", "is_slur", "text", "pinyin"};
    std::mt19937 random(3);
    int imported = 0;
    for (int round = 0; round < 2000; ++round) {
        QJsonObject score = FullScore();
        // One to three edits per score; two may hit the same key, in which case the later one
        // stands.
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const QJsonValue value = edges[random() % std::size(edges)];
            if (random() % 3 == 0) {
                score[top_keys[random() % std::size(top_keys)]] = value;
                continue;
            }
            QJsonArray phrases = score["utterances"].toArray();
            // The sizes are never zero here: edits replace values inside entries or at top-level
            // keys other than "utterances", so phrases and entries keep their number and the
            // remainder is always defined.
            const qsizetype p = static_cast<qsizetype>(random() % static_cast<quint32>(phrases.size()));
            QJsonArray phrase = phrases[p].toArray();
            const qsizetype i = static_cast<qsizetype>(random() % static_cast<quint32>(phrase.size()));
            QJsonObject entry = phrase[i].toObject();
            entry[entry_keys[random() % std::size(entry_keys)]] = value;
            // Qt's JSON containers hand out copies, so the changed entry has to be stored back
            // into its phrase, the phrase into the list and the list into the score; leaving out
            // one step would lose the edit.
            phrase[i] = entry;
            phrases[p] = phrase;
            score["utterances"] = phrases;
        }
        ExpectConsistent(Import(score), error, &imported);
    }
    EXPECT_GT(imported, 0);
}

}  // namespace
}  // namespace zerlin
