#include "interchange/midi_lyrics.h"

#include <QStringDecoder>

#include <algorithm>

#include "util/pinyin/pinyin.h"

namespace zerlin {
namespace {

const QString kSlurText = QStringLiteral("-");
const QString kNoReading;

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

/// Valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t size = bytes.size();
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

/// Text a decoder made of bytes in another encoding reads as text: no replacement characters,
/// unassigned or private-use code points, which bytes of yet another encoding turn into.
bool MakesSense(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        i += c > 0xFFFF ? 1 : 0;
        const QChar::Category category = QChar::category(c);
        if (c == QChar::ReplacementCharacter || category == QChar::Other_NotAssigned ||
            category == QChar::Other_PrivateUse || category == QChar::Other_Surrogate) {
            return false;
        }
    }
    return true;
}

/// Drops control characters (a lyric of NUL bytes, say) and byte order marks; keeps line ends
/// and tabs, which mark breaks.
void StripControls(QString* text) {
    text->removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\r' && u != u'\n' && u != u'\t') || u == 0x7F || (u >= 0x80 && u < 0xA0) ||
               u == 0xFEFF;
    });
}

qsizetype CodePoints(const QString& text) {
    qsizetype count = 0;
    for (const QChar c : text) {
        count += c.isLowSurrogate() ? 0 : 1;
    }
    return count;
}

/// A verse number ("1.", "2. ") at the start of the text: its length, else 0.
qsizetype VerseNumber(const QString& text, qsizetype begin, qsizetype end) {
    qsizetype at = begin;
    while (at < end && at - begin < 3 && text.at(at).unicode() >= u'0' && text.at(at).unicode() <= u'9') {
        ++at;
    }
    if (at == begin || at >= end || text.at(at) != u'.') {
        return 0;
    }
    ++at;
    if (at < end && !text.at(at).isSpace()) {
        return 0;  // "1.5", or a number sung as a word
    }
    return at - begin;
}

/// A pinyin syllable with its tone digit ("ni3", "lv4", "LÜ4"): the toneless syllable, else empty.
QString ToneDigitSyllable(const QString& text) {
    if (text.size() < 2 || text.size() > 7) {
        return {};
    }
    const QChar tone = text.back();
    if (tone.unicode() < u'0' || tone.unicode() > u'5') {
        return {};
    }
    std::string letters;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i).toLower();
        if (c == QChar(0x00FC)) {
            letters += 'v';
        } else if (c.unicode() >= u'a' && c.unicode() <= u'z') {
            letters += static_cast<char>(c.unicode());
        } else {
            return {};
        }
    }
    return Pinyin::IsSyllable(letters) ? QString::fromLatin1(letters) : QString();
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The kept copy of a string equal to `text`, made on first use; `text` itself is left unshared.
QString Shared(const QString& text, QSet<QString>* strings) {
    auto found = strings->constFind(text);
    if (found == strings->constEnd()) {
        found = strings->insert(QString(text.constData(), text.size()));
    }
    return *found;
}

}  // namespace

QString DecodeMidiText(std::string_view bytes, bool* unreadable) {
    *unreadable = false;
    QString text;
    const auto size = static_cast<qsizetype>(bytes.size());
    const bool bom_le = size >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool bom_be = size >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if ((bom_le || bom_be) && size % 2 == 0) {
        QStringDecoder decoder(bom_le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes.data() + 2, size - 2));
        if (decoder.hasError() || !MakesSense(text)) {
            *unreadable = true;
            return {};
        }
    } else if (IsUtf8(bytes)) {
        text = QString::fromUtf8(bytes.data(), size);
    } else {
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        if (decoder.isValid()) {
            text = decoder.decode(QByteArrayView(bytes.data(), size));
        }
        if (!decoder.isValid() || decoder.hasError() || !MakesSense(text)) {
            *unreadable = true;
            return {};
        }
    }
    StripControls(&text);
    return text;
}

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
    // "1. " before a stanza's first word: a new verse, not a syllable.
    if (const qsizetype verse = VerseNumber(text, begin, end); verse > 0) {
        out.break_before = true;
        begin += verse;
        while (begin < end && (text.at(begin).isSpace() || IsLineEnd(text.at(begin)))) {
            ++begin;
        }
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
    std::vector<SyllableReading> out(syllables.size());
    ReadSungSyllables(syllables, cache, [&out](size_t k, const QString& lyric, const QString& pronunciation) {
        out[k] = {lyric, pronunciation};
    });
    return out;
}

void ReadSungSyllables(const std::vector<SungSyllable>& syllables, PhraseReadings* cache,
                       const std::function<void(size_t, const QString&, const QString&)>& take) {
    const size_t count = syllables.size();
    // Per syllable: 0 when read in its phrase, w > 0 when words[w - 1] starts on it, -1 for the
    // slurs after such a word.
    std::vector<int> joined(count, 0);
    std::vector<QString> words;

    // A hyphenated Latin word sung across notes: the word on its first note, slurs after it. The
    // hyphen says the word goes on, so it is joined across rests too.
    for (size_t i = 0; i < count; ++i) {
        if (!syllables[i].hyphen || !IsLatinWord(*syllables[i].text)) {
            continue;
        }
        QString word = *syllables[i].text;
        size_t last = i;
        while (last + 1 < count && syllables[last].hyphen && IsLatinWord(*syllables[last + 1].text)) {
            ++last;
            word += *syllables[last].text;
        }
        if (last == i) {
            continue;
        }
        words.push_back(word);
        joined[i] = static_cast<int>(words.size());
        for (size_t k = i + 1; k <= last; ++k) {
            joined[k] = -1;
        }
        i = last;
    }

    // Every phrase read as one text, each syllable taking the readings of its characters. Each
    // reading is made once and shared by the notes that sing it, so a long song allocates a string
    // per distinct reading, not per note.
    PhraseReadings local;
    PhraseReadings& readings = cache != nullptr ? *cache : local;
    std::vector<std::pair<qsizetype, qsizetype>> spans;  // per syllable: first character, count
    QString phrase;   // reused: never shared, so it keeps its storage from phrase to phrase
    QString scratch;  // a reading being made, likewise
    // The last joined reading and the kept readings it joined (kept strings are equal exactly when
    // their data is the same): a song sings the same word again and again.
    std::vector<const QChar*> parts;
    std::vector<const QChar*> last_parts;
    QString last_joined;
    QString tone;  // a syllable's own reading from its tone digit
    for (size_t first = 0; first < count;) {
        size_t end = first + 1;
        while (end < count && !syllables[end].new_phrase) {
            ++end;
        }
        // Sized first: a phrase may run a whole song, and growing it note by note copies it again
        // and again.
        qsizetype length = 0;
        for (size_t k = first; k < end; ++k) {
            length += syllables[k].text->size();
        }
        phrase.resize(length);  // written in place: appending a syllable at a time costs more than the copy
        QChar* const write = phrase.data();
        qsizetype written = 0;
        spans.assign(end - first, {-1, 0});
        qsizetype at = 0;
        for (size_t k = first; k < end; ++k) {
            const QString& text = *syllables[k].text;
            if (joined[k] != 0 || text.isEmpty() || text == kSlurText) {
                continue;
            }
            const qsizetype characters = CodePoints(text);
            spans[k - first] = {at, characters};
            std::copy(text.constBegin(), text.constEnd(), write + written);
            written += text.size();
            at += characters;
        }
        phrase.resize(written);
        auto found = readings.phrases.constFind(phrase);
        if (found == readings.phrases.constEnd() && !phrase.isEmpty()) {
            QStringList converted;
            for (const std::string& reading : Pinyin::TextToPinyin(phrase)) {
                if (reading.empty()) {
                    converted.append(QString::fromStdString(reading));
                    continue;
                }
                if (IsAscii(reading)) {
                    scratch.resize(0);
                    scratch.append(QLatin1StringView(reading.data(), static_cast<qsizetype>(reading.size())));
                } else {
                    scratch = QString::fromStdString(reading);
                }
                converted.append(Shared(scratch, &readings.strings));
            }
            found = readings.phrases.insert(QString(phrase.constData(), phrase.size()), std::move(converted));
        }
        for (size_t k = first; k < end; ++k) {
            const QString& text = *syllables[k].text;
            if (joined[k] > 0) {
                const QString& word = words[static_cast<size_t>(joined[k] - 1)];
                take(k, word, word);
                continue;
            }
            if (joined[k] < 0) {
                take(k, kSlurText, kSlurText);
                continue;
            }
            const auto [index, characters] = spans[k - first];
            if (index < 0) {
                take(k, text, text);  // a slur, or nothing to sing
                continue;
            }
            const QStringList& syllable_readings = found.value();
            // Every character's reading, for a syllable that holds several ("明天" on one note).
            // Pointed at, not copied: the kept strings stay put until the next phrase is read.
            const QString* pinyin = &kNoReading;
            if (index < syllable_readings.size() && !syllable_readings[index].isEmpty()) {
                const qsizetype last = std::min(syllable_readings.size(), index + characters);
                parts.assign(1, syllable_readings[index].constData());
                for (qsizetype r = index + 1; r < last; ++r) {
                    if (!syllable_readings[r].isEmpty()) {
                        parts.push_back(syllable_readings[r].constData());
                    }
                }
                if (parts.size() == 1) {
                    pinyin = &syllable_readings[index];
                } else if (std::equal(parts.cbegin(), parts.cend(), last_parts.cbegin(), last_parts.cend(),
                                      [](const QChar* a, const QChar* b) { return a == b; })) {  // inline: a few pointers
                    pinyin = &last_joined;
                } else {
                    scratch.resize(0);
                    scratch += syllable_readings[index];
                    for (qsizetype r = index + 1; r < last; ++r) {
                        if (!syllable_readings[r].isEmpty()) {
                            scratch += u' ';
                            scratch += syllable_readings[r];
                        }
                    }
                    last_joined = Shared(scratch, &readings.strings);
                    last_parts.swap(parts);
                    pinyin = &last_joined;
                }
            }
            if (pinyin->isEmpty()) {
                tone = ToneDigitSyllable(text);
                pinyin = &tone;
            }
            take(k, text, pinyin->isEmpty() ? text : *pinyin);
        }
        first = end;
    }
}

}  // namespace zerlin
