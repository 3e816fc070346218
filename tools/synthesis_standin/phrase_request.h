#pragma once
// Wave requests for a phrase of syllables, filled as the editor fills them: for the REST stand-in's
// auditions, the tests and the benchmarks. Pure; any thread.
#include <string>
#include <vector>

#include "zeriradizu_singing_v3.pb.h"

namespace zerlin::synthesis_standin {

struct PhraseNote {
    std::string syllable;   // toneless pinyin; one the editor does not know sings "la"
    int pitch;              // MIDI note
    double seconds;
};

/// An opening silence of `lead_seconds`, one syllable per note, a closing silence.
ZW::Singing::ScoreTemplate PhraseScore(const std::vector<PhraseNote>& notes, double lead_seconds);
/// The wave request the editor sends for the score after the metadata answers: their phones as
/// frames, their pitch, energy and breath, three frames longer than the metadata.
ZW::Singing::SingingRequest PhraseWaveRequest(const ZW::Singing::ScoreTemplate& score, const std::string& font);

}  // namespace zerlin::synthesis_standin
