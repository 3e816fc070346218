#pragma once
#include <QString>

#include <list>
#include <vector>

#include "works/bean/pattern.h"

namespace zerlin {

/// A clip that plays a stretch of an audio file. Shared like every pattern; the GUI thread and
/// the audio bridge write it. The seconds fields are the tick fields converted at the tempo in
/// force when the audio bridge last placed the clip, so a tempo edit can keep the audio in time.
class AudioPattern : public Pattern {
public:
    AudioPattern(const QString& audio_file_path, const QString& name, int real_pos, int real_dur,
                 int play_pos, int play_dur);

    int type() const override { return kTypeAudio; }

    QString audio_file_path() const { return audio_file_path_; }
    void set_audio_file_path(const QString& path) { audio_file_path_ = path; }
    /// Pitch shift in semitones.
    float rising_falling_tone() const { return rising_falling_tone_; }
    void set_rising_falling_tone(float semitones) { rising_falling_tone_ = semitones; }

    /// Clip start on the timeline.
    double real_pos_seconds() const { return real_pos_seconds_; }
    void set_real_pos_seconds(double seconds) { real_pos_seconds_ = seconds; }
    double real_dur_seconds() const { return real_dur_seconds_; }
    void set_real_dur_seconds(double seconds) { real_dur_seconds_ = seconds; }
    /// Start of the played part from the clip start.
    double play_pos_seconds() const { return play_pos_seconds_; }
    void set_play_pos_seconds(double seconds) { play_pos_seconds_ = seconds; }
    double play_dur_seconds() const { return play_dur_seconds_; }
    void set_play_dur_seconds(double seconds) { play_dur_seconds_ = seconds; }

    /// Takes over the waveform summary (one vector per channel); `fragments` is left empty.
    void SetFragments(std::list<std::vector<float>>& fragments);
    std::list<std::vector<float>> GetFragments() const { return fragments_; }
    /// The same without a copy, for drawing on the GUI thread.
    const std::list<std::vector<float>>& fragments() const { return fragments_; }
    int GetFragmentCount() const { return static_cast<int>(fragments_.size()); }

    bool is_added_to_engine() const { return is_added_to_engine_; }
    void set_is_added_to_engine(bool added) { is_added_to_engine_ = added; }
    bool is_fragments_loaded() const { return is_fragments_loaded_; }
    void set_is_fragments_loaded(bool loaded) { is_fragments_loaded_ = loaded; }
    int sample_rate() const { return sample_rate_; }
    void set_sample_rate(int hz) { sample_rate_ = hz; }

private:
    QString audio_file_path_;
    float rising_falling_tone_ = 0;
    double real_pos_seconds_ = 0;
    double real_dur_seconds_ = 0;
    double play_pos_seconds_ = 0;
    double play_dur_seconds_ = 0;
    std::list<std::vector<float>> fragments_;
    bool is_added_to_engine_ = false;
    bool is_fragments_loaded_ = false;
    int sample_rate_ = 0;
};

}  // namespace zerlin
