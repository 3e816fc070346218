/*
 * Builds an audio clip on the Pattern base and takes over its waveform data.
 */
#include "works/bean/audio_pattern.h"

#include <utility>

namespace zerlin {

AudioPattern::AudioPattern(const QString& audio_file_path, const QString& name, int real_pos,
                           int real_dur, int play_pos, int play_dur)
    : Pattern(name, real_pos, real_dur, play_pos, play_dur), audio_file_path_(audio_file_path) {}

void AudioPattern::SetFragments(std::list<std::vector<float>>& fragments) {
    fragments_.clear();
    // Swapping after the clear moves the list without copying samples and hands back an empty one.
    fragments_.swap(fragments);
}

}  // namespace zerlin
