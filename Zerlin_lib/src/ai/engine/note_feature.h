#pragma once

#include <cstdint>
#include <string>

namespace zerlin {

/// One note of a synthesis syllable: a start frame from the pattern start and a semitone key.
/// Created by the splitter with std::make_shared and owned by its syllable; plain data, no locks.
class NoteFeature {
public:
    NoteFeature(int32_t start_frame, int32_t pitch) : start_frame_(start_frame), pitch_(pitch) {}

    /// Seconds from the pattern start.
    double GetStartTime() const;

    int32_t start_frame() const { return start_frame_; }
    void set_start_frame(int32_t frame) { start_frame_ = frame; }
    int32_t pitch() const { return pitch_; }
    void set_pitch(int32_t pitch) { pitch_ = pitch; }
    const std::string& lyric() const { return lyric_; }
    void set_lyric(const std::string& lyric) { lyric_ = lyric; }
    /// Start and end in seconds; set on rap syllables and breaths only.
    float start_time() const { return start_time_; }
    void set_start_time(float seconds) { start_time_ = seconds; }
    float end_time() const { return end_time_; }
    void set_end_time(float seconds) { end_time_ = seconds; }
    int32_t tone() const { return tone_; }
    void set_tone(int32_t tone) { tone_ = tone; }
    /// Rap control pitches in Hz, −1 when none.
    float left_pitch() const { return left_pitch_; }
    void set_left_pitch(float hz) { left_pitch_ = hz; }
    float right_pitch() const { return right_pitch_; }
    void set_right_pitch(float hz) { right_pitch_ = hz; }

private:
    int32_t start_frame_ = 0;
    int32_t pitch_ = 0;
    std::string lyric_;
    float start_time_ = 0;
    float end_time_ = 0;
    int32_t tone_ = 1;
    float left_pitch_ = -1;
    float right_pitch_ = -1;
};

}  // namespace zerlin
