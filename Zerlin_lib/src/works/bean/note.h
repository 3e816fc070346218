#pragma once
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

#include "works/bean/vibrato.h"

namespace zerlin {

/// One sung note of a singing pattern. Owned by its pattern through a shared pointer; editors,
/// undo commands and the rendering thread hold further references. Its identity is the object
/// (per-note data elsewhere is keyed by its address). No lock: the GUI thread writes, the
/// rendering thread reads.
class Note {
public:
    /// Check states written by the work's note check.
    enum State {
        kStateBadDuration = 0,
        kStateOutsidePlayRange = 1,
        kStateOverlap = 2,
        kStateKeyOutOfRange = 3,
        kStateUnchecked = 4,
        kStateValid = 5,
    };

    /// Ticks relative to the pattern's real_pos; `key_index` is a MIDI note number.
    Note(int start_pos, int width_pos, int key_index);
    // A copy would share the vibrato object; copies are built field by field instead.
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    int start_pos() const { return start_pos_; }
    void set_start_pos(int ticks) { start_pos_ = ticks; }
    int width_pos() const { return width_pos_; }
    void set_width_pos(int ticks) { width_pos_ = ticks; }
    int key_index() const { return key_index_; }
    void set_key_index(int key) { key_index_ = key; }

    QString lyric() const { return lyric_; }
    void set_lyric(const QString& lyric) { lyric_ = lyric; }
    QString pronouncing() const { return pronouncing_; }
    void SetPronunciation(const QString& pronouncing) { pronouncing_ = pronouncing; }

    // Lengths in ticks; the user's value wins when set (see GetConsonantLen, GetSpLen).
    int user_consonant_len() const { return user_consonant_len_; }
    /// Also forgets the service's rap pitches, which were predicted for the old consonant.
    void set_user_consonant_len(int ticks);
    int consonant_len() const { return consonant_len_; }
    void set_consonant_len(int ticks) { consonant_len_ = ticks; }
    int user_sp_len() const { return user_sp_len_; }
    void set_user_sp_len(int ticks) { user_sp_len_ = ticks; }
    int sp_len() const { return sp_len_; }
    void set_sp_len(int ticks) { sp_len_ = ticks; }

    /// Never null; change the values through it, never replace the object. Made on the first
    /// call: most notes never get a vibrato, and an import makes tens of thousands of notes.
    const std::shared_ptr<Vibrato>& vibrato() const;
    /// The vibrato's values without making the object: all zeros while there is none.
    const Vibrato& vibrato_values() const;

    bool is_selected() const { return is_selected_; }
    void set_is_selected(bool selected) { is_selected_ = selected; }
    int state() const { return state_; }
    void set_state(int state) { state_ = state; }

    // Rap controls: tone 1..4, 5 neutral; pitches are MIDI numbers, -1 = not set / unknown.
    int tone() const { return tone_; }
    void set_tone(int tone) { tone_ = tone; }
    float left_pitch() const { return left_pitch_; }
    void set_left_pitch(float pitch) { left_pitch_ = pitch; }
    float right_pitch() const { return right_pitch_; }
    void set_right_pitch(float pitch) { right_pitch_ = pitch; }
    /// MIDI number of the tonic of the key in force; -1 until the work sets it.
    int tonic() const { return tonic_; }
    void set_tonic(int tonic) { tonic_ = tonic; }
    float computed_left_pitch() const { return computed_left_pitch_; }
    void set_computed_left_pitch(float pitch) { computed_left_pitch_ = pitch; }
    float computed_right_pitch() const { return computed_right_pitch_; }
    void set_computed_right_pitch(float pitch) { computed_right_pitch_ = pitch; }
    void ResetComputedPitches();

    /// `user_consonant_len` when above 0, else `consonant_len`.
    int GetConsonantLen() const;
    /// `user_sp_len` when not 0 (negative counts as set), else `sp_len`.
    int GetSpLen() const;
    bool IsValid() const { return state_ == kStateValid; }
    bool IsSlur() const;
    bool IsTextEmpty() const { return lyric_.isEmpty() && pronouncing_.isEmpty(); }
    /// True when the vibrato's range is wider than a single-precision epsilon.
    bool HasVibrato() const;
    /// Writes the other note's vibrato values into this note's own vibrato; null does nothing.
    void CopyVibrato(const std::shared_ptr<Note>& other);

    /// One INFO line: lyric, position, length, key and pronunciation.
    void Dump() const;

private:
    int start_pos_;
    int width_pos_;
    int key_index_;
    QString lyric_;
    QString pronouncing_;
    int user_consonant_len_ = 0;
    int consonant_len_ = 0;
    int user_sp_len_ = 0;
    int sp_len_ = 0;
    // Written once, under vibrato_once_; vibrato_made_ tells readers it is there.
    mutable std::shared_ptr<Vibrato> vibrato_;
    mutable std::once_flag vibrato_once_;
    mutable std::atomic<bool> vibrato_made_{false};
    bool is_selected_ = false;
    int state_ = kStateUnchecked;
    int tone_ = 1;
    float left_pitch_ = -1;
    float right_pitch_ = -1;
    int tonic_ = -1;
    float computed_left_pitch_ = -1;
    float computed_right_pitch_ = -1;
};

}  // namespace zerlin
