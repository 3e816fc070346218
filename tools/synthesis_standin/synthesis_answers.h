#pragma once
// Deterministic answers of the singing service computed from the request alone: phone timing from
// the syllables, pitch from the notes, flat energy curves. Shared by the test fake and the local
// stand-in, so both answer metadata alike. Pure functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin::synthesis_answers {

/// Frames counted from the first syllable's first note, up to 0.3 s after the last syllable starts.
int FrameCount(const ZW::Singing::ScoreTemplate& score);
/// MIDI semitone to Hz; 0 for pitch 0 (silence).
float PitchToF0(int pitch);
/// Per frame, the f0 of the note sounding then (0 before the first note and for rests).
std::vector<float> F0FromNotes(const ZW::Singing::ScoreTemplate& score, int frames);
/// Samples before frame boundary `frame`: round(frame * rate / 200).
int64_t WaveSamplesBefore(int64_t frame, int sample_rate);
/// A mono 16-bit PCM WAV file of the samples (clipped to ±1).
std::string WavFile(const std::vector<float>& samples, int sample_rate);
/// A WAV of a sine at each frame's f0 (silence where f0 is 0); frame i covers samples
/// WaveSamplesBefore(i) up to WaveSamplesBefore(i + 1).
std::string MakeWav(const std::vector<float>& f0_per_frame, int sample_rate);

/// How many frames the rap metadata answer holds (from the opening silence to the end of the
/// closing one), to within rounding, without making it; 0 without notes.
double RapFrames(const ZW::Singing::RapMetadataRequest& request);

void AnswerRap(const ZW::Singing::RapMetadataRequest* request, ZW::Singing::RapMetadataReply* reply);
void AnswerBase(const ZW::Singing::SingingBaseMetadataRequest* request, ZW::Singing::MetadataReply* reply);
void AnswerAddition(const ZW::Singing::SingingAdditionMetadataRequest* request, ZW::Singing::MetadataReply* reply);

}  // namespace zerlin::synthesis_answers
