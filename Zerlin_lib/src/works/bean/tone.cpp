#include "works/bean/tone.h"

#include <QHash>

#include <utility>

namespace zerlin {

Tone::Tone(int pos, QString tone) : pos_(pos), tone_(std::move(tone)) {}

int KeyNameToTonic(QString key_text) {
    constexpr int kNoKeyTonic = 60;
    if (key_text == QStringLiteral("-")) {
        return kNoKeyTonic;
    }
    // E♭ to F♯ sit five semitones below their own tonic, so that every tonic stays within G to D♭.
    static const QHash<QString, int> kTonics = {
        {QStringLiteral("G"), 55},  {QStringLiteral("A♭"), 56}, {QStringLiteral("A"), 57},
        {QStringLiteral("B♭"), 58}, {QStringLiteral("B"), 59},  {QStringLiteral("C"), 60},
        {QStringLiteral("D♭"), 61}, {QStringLiteral("D"), 62},  {QStringLiteral("E♭"), 58},
        {QStringLiteral("E"), 59},  {QStringLiteral("F"), 60},  {QStringLiteral("F♯"), 61},
    };
    key_text.remove(QStringLiteral("大调"));
    key_text.remove(QStringLiteral("小调"));
    return kTonics.value(key_text, kNoKeyTonic);
}

}  // namespace zerlin
