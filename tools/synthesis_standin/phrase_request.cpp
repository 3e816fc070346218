/*
 * Turns a list of notes into a score, and a score into a complete wave request. PhraseWaveRequest
 * gets the metadata by calling the answer functions directly, without a server, then copies their
 * phones and curves into the request.
 */
#include "synthesis_standin/phrase_request.h"

#include <cmath>
#include <cstdlib>

#include "synthesis_standin/syllable_table.h"
#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::synthesis_standin {

ZW::Singing::ScoreTemplate PhraseScore(const std::vector<PhraseNote>& notes, double lead_seconds) {
    ZW::Singing::ScoreTemplate score;
    auto* fragment = score.add_fragments();
    const auto add = [fragment](double seconds, int pitch, const PhoneTriple& ids, int count) {
        auto* syllable = fragment->add_syllables();
        auto* note = syllable->add_notes();
        // Scores count time in frames, 200 to the second: a lead of 0.1 s puts the first note at
        // frame 20.
        note->set_startframeindex(static_cast<float>(seconds * 200));
        note->set_pitch(pitch);
        for (int i = 0; i < count; ++i) syllable->add_phoneids(ids[static_cast<size_t>(i)]);
    };
    // A silence has a single phone, where a sung syllable has three.
    add(0, 0, {3, 0, 0}, 1);
    double at = lead_seconds;
    for (const PhraseNote& note : notes) {
        PhoneTriple ids = PhonesOfSyllable(note.syllable);
        // A first id of 0 means the syllable was not found.
        if (ids[0] == 0) ids = PhonesOfSyllable(kUnknownSyllable);
        add(at, note.pitch, ids, 3);
        at += note.seconds;
    }
    // Notes carry only a start, so this closing silence marks where the last one ends.
    add(at, 0, {3, 0, 0}, 1);
    return score;
}

ZW::Singing::SingingRequest PhraseWaveRequest(const ZW::Singing::ScoreTemplate& score, const std::string& font) {
    ZW::Singing::SingingBaseMetadataRequest base_request;
    *base_request.mutable_scoretemplate() = score;
    ZW::Singing::MetadataReply base;
    synthesis_answers::AnswerBase(&base_request, &base);
    const int frames = synthesis_answers::FrameCount(score) + 3;
    ZW::Singing::SingingAdditionMetadataRequest addition_request;
    *addition_request.mutable_scoretemplate() = score;
    addition_request.mutable_param()->set_framecount(frames);
    ZW::Singing::MetadataReply addition;
    synthesis_answers::AnswerAddition(&addition_request, &addition);

    ZW::Singing::SingingRequest request;
    request.set_fontname(font);
    *request.mutable_scoretemplate() = score;
    request.set_isusingsingingparam(true);
    auto* param = request.mutable_singingparam();
    param->set_framecount(frames);
    for (const auto& phone : base.predictedphones()) {
        auto* sent = param->add_phones();
        sent->set_id(std::atoi(phone.phonename().c_str()));
        // Rounded, not truncated, so a time stored a hair below a frame boundary keeps its frame.
        sent->set_startframeindex(static_cast<int>(std::lround(phone.starttimeinsec() * 200)));
    }
    // The three curves must have one value per frame; where an answer is shorter, zeros fill the
    // rest.
    for (int i = 0; i < frames; ++i) {
        param->add_orif0(i < base.f0s_size() ? base.f0s(i) : 0.0F);
        param->add_energyvalue(i < addition.energy_size() ? addition.energy(i) : 0.0F);
        param->add_apvalue(i < addition.breath_size() ? addition.breath(i) : 0.0F);
    }
    return request;
}

}  // namespace zerlin::synthesis_standin
