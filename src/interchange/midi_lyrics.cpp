#include "interchange/midi_lyrics.h"

#include "util/pinyin/pinyin.h"

namespace zerlin {
namespace {

const QString kSlurText = QStringLiteral("-");

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

/// White space and punctuation around a syllable; a hyphen only where it is not a word's.
bool IsMark(QChar c) { return c.isSpace() || c.isPunct() || c.isSymbol(); }

bool IsLatinLetter(QChar c) { return c.isLetter() && c.unicode() < 0x2E80; }

bool IsLatinWord(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!IsLatinLetter(c) && c != u'\'') {
            return false;
        }
    }
    return true;
}

qsizetype CodePoints(const QString& text) {
    qsizetype count = 0;
    for (const QChar c : text) {
        count += c.isLowSurrogate() ? 0 : 1;
    }
    return count;
}

}  // namespace

MidiLyricText CleanMidiLyric(const QString& raw, bool karaoke) {
    MidiLyricText out;
    QString text = raw;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const QChar c = text.at(begin);
        if (karaoke && (c == u'/' || c == u'\\')) {
            out.break_before = true;
        } else if (c == u'-' && end - begin > 1) {
            // "-ing": the rest of a word whose first part ended in a hyphen; no break
        } else if (IsLineEnd(c) || (IsMark(c) && !(c == u'-' && end - begin == 1))) {
            out.break_before = out.break_before || !c.isSpace() || IsLineEnd(c);
        } else {
            break;
        }
        ++begin;
    }
    while (end > begin) {
        const QChar c = text.at(end - 1);
        if (c == u'-' && end - begin > 1 && IsLatinLetter(text.at(end - 2))) {
            out.hyphen = true;
        } else if (IsLineEnd(c) || (IsMark(c) && !(c == u'-' && end - begin == 1))) {
            out.break_after = out.break_after || !c.isSpace() || IsLineEnd(c);
        } else {
            break;
        }
        --end;
    }
    out.text = text.mid(begin, end - begin);
    return out;
}

std::vector<SyllableReading> ReadSungSyllables(const std::vector<SungSyllable>& syllables, PhraseReadings* cache) {
    const size_t count = syllables.size();
    std::vector<SyllableReading> out(count);
    std::vector<bool> done(count, false);

    // A hyphenated Latin word sung across notes: the word on its first note, slurs after it.
    for (size_t i = 0; i < count; ++i) {
        if (!syllables[i].hyphen || !IsLatinWord(syllables[i].text)) {
            continue;
        }
        QString word = syllables[i].text;
        size_t last = i;
        while (last + 1 < count && syllables[last].hyphen && !syllables[last + 1].new_phrase &&
               IsLatinWord(syllables[last + 1].text)) {
            ++last;
            word += syllables[last].text;
        }
        if (last == i) {
            continue;
        }
        out[i] = {word, word};
        for (size_t k = i + 1; k <= last; ++k) {
            out[k] = {kSlurText, kSlurText};
        }
        std::fill(done.begin() + static_cast<std::ptrdiff_t>(i), done.begin() + static_cast<std::ptrdiff_t>(last + 1),
                  true);
        i = last;
    }

    // Every phrase read as one text, each syllable taking the reading of its first character.
    PhraseReadings local;
    PhraseReadings& readings = cache != nullptr ? *cache : local;
    for (size_t first = 0; first < count;) {
        size_t end = first + 1;
        while (end < count && !syllables[end].new_phrase) {
            ++end;
        }
        QString phrase;
        std::vector<qsizetype> offsets(end - first, -1);
        qsizetype at = 0;
        for (size_t k = first; k < end; ++k) {
            const QString& text = syllables[k].text;
            if (done[k] || text.isEmpty() || text == kSlurText) {
                continue;
            }
            offsets[k - first] = at;
            phrase += text;
            at += CodePoints(text);
        }
        auto found = readings.constFind(phrase);
        if (found == readings.constEnd() && !phrase.isEmpty()) {
            found = readings.insert(phrase, Pinyin::TextToPinyin(phrase));
        }
        for (size_t k = first; k < end; ++k) {
            const QString& text = syllables[k].text;
            if (done[k]) {
                continue;
            }
            if (offsets[k - first] < 0) {
                out[k] = {text, text};  // a slur, or nothing to sing
                continue;
            }
            const std::vector<std::string>& syllable_readings = found.value();
            const auto index = static_cast<size_t>(offsets[k - first]);
            const QString pinyin =
                index < syllable_readings.size() ? QString::fromStdString(syllable_readings[index]) : QString();
            out[k] = {text, pinyin.isEmpty() ? text : pinyin};
        }
        first = end;
    }
    return out;
}

}  // namespace zerlin
