#pragma once

namespace zerlin {

/// A time signature of a work's timeline, starting at bar `pos`: `numerator` beats of the note value
/// `denominator` make a bar. Owned by `Work` through a shared pointer; edited on the GUI thread.
class Beat {
public:
    Beat(int pos, int numerator, int denominator);

    /// Bar index, not a tick.
    int pos() const { return pos_; }
    void set_pos(int pos) { pos_ = pos; }

    int numerator() const { return numerator_; }
    void set_numerator(int numerator) { numerator_ = numerator; }

    int denominator() const { return denominator_; }
    void set_denominator(int denominator) { denominator_ = denominator; }

private:
    int pos_;
    int numerator_;
    int denominator_;
};

}  // namespace zerlin
