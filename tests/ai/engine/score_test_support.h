#pragma once
// Small builders shared by the quantiser and splitter tests: a work whose ticks are milliseconds,
// notes placed in seconds, and quantised scores written by hand.
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

#include "ai/engine/quantified_score.h"
#include "util/pinyin/pinyin.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin::test {

/// Loads the built-in phone tables into the process-wide pinyin tables (once per suite).
inline void LoadPhoneTables() {
    QFile mapping(":/dict/sr_phone2tts.xml");
    ASSERT_TRUE(Pinyin::LoadPhoneMapping(&mapping));
    QFile phone_set(":/dict/phone_set.xml");
    ASSERT_TRUE(Pinyin::LoadPhoneSet(&phone_set));
    ASSERT_TRUE(Pinyin::LoadDictionary());
}

/// 125 beats per minute: 1000 ticks a second, so a tick is a millisecond.
inline std::shared_ptr<Work> MakeMillisecondWork(const QString& key = QStringLiteral("C大调")) {
    auto work = std::make_shared<Work>();
    work->AddTempo(0, 125.0F);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, key);
    return work;
}

inline int Ms(double seconds) { return static_cast<int>(seconds * 1000.0 + 0.5); }

/// A valid note from `start` for `length` seconds (relative to the pattern) with lyric `lyric` and
/// no pronunciation (a new note would say "la").
inline Note& AddNote(SingPattern& pattern, double start, double length, const QString& lyric = QStringLiteral("a"),
                     int key = 60) {
    auto note = std::make_shared<Note>(Ms(start), Ms(length), key);
    note->set_lyric(lyric);
    note->SetPronunciation(QString());
    note->set_state(Note::kStateValid);
    pattern.AddNote(note);
    return *note;
}

/// One syllable description for MakeScore: its length, and whether it is a rest.
struct SyllableSpec {
    double duration;
    bool rest = false;
    QString lyric = QStringLiteral("a");
    double breath = 0;
    double consonant = 0;
};

inline SyllableSpec Rest(double duration) { return SyllableSpec{duration, true, QString()}; }

inline std::shared_ptr<QuantifiedSyllable> MakeSyllable(const SyllableSpec& spec) {
    auto syllable = std::make_shared<QuantifiedSyllable>();
    auto note = std::make_shared<QuantifiedNote>(spec.rest ? 0 : 60, spec.duration, spec.rest ? QString() : spec.lyric,
                                                 QString());
    note->breath = spec.breath;
    note->consonant = spec.consonant;
    syllable->notes.append(note);
    return syllable;
}

/// A score that starts `lead` seconds into the pattern, with curves over its whole window
/// whose volume value at frame i is i (so copies can be traced back).
inline std::shared_ptr<QuantifiedScore> MakeScore(double lead, const QList<SyllableSpec>& specs) {
    auto score = std::make_shared<QuantifiedScore>();
    score->lead = lead;
    for (const SyllableSpec& spec : specs) {
        score->syllables.append(MakeSyllable(spec));
    }
    const int frames = static_cast<int>((score->CurveWindowEnd() - score->CurveWindowStart()) / 0.005) + 1;
    score->curves = std::make_shared<CurveContainer>(frames);
    QList<float>& volume = score->curves->GetCurve(CurveContainer::kVolumeCurve);
    for (int i = 0; i < frames; ++i) {
        volume[i] = static_cast<float>(i);
    }
    return score;
}

/// `count` sung syllables of `duration` seconds each.
inline QList<SyllableSpec> Sung(int count, double duration) { return QList<SyllableSpec>(count, SyllableSpec{duration}); }

}  // namespace zerlin::test
