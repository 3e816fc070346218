#pragma once

#include <QString>

namespace zerlin {

/// A key signature of a work's timeline, starting at bar `pos`. The text is a tonic name followed by
/// "大调" or "小调", or "-" for no key. Owned by `Work` through a shared pointer; GUI thread.
class Tone {
public:
    Tone(int pos, QString tone);

    /// Bar index, not a tick.
    int pos() const { return pos_; }
    void set_pos(int pos) { pos_ = pos; }

    const QString& tone() const { return tone_; }
    void set_tone(const QString& tone) { tone_ = tone; }

private:
    int pos_;
    QString tone_;
};

/// MIDI number of the tonic of a key-signature text: 55 to 62, the same for major and minor keys;
/// 60 for "-" and for any text it does not know.
int KeyNameToTonic(QString key_text);

}  // namespace zerlin
