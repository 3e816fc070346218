/*
 * Answers the four calls along one path: RefusalOf checks the size, the answer is computed, and a
 * line goes to the log. Metadata comes from synthesis_answers, while FetchWave passes SingWave a
 * check that it polls to learn whether to give up. gRPC may run calls at the same time; of the
 * object's own members they share the log sink, which must therefore accept calls from several
 * threads, and the atomic stopping flag.
 */
#include "synthesis_standin/standin_service.h"

#include <chrono>
#include <cstdio>

#include "synthesis_standin/request_limits.h"
#include "synthesis_standin/standin_voice.h"
#include "synthesis_standin/sung_voice.h"
#include "synthesis_standin/syllable_bank.h"
#include "synthesis_standin/syllable_table.h"
#include "synthesis_standin/synthesis_answers.h"

namespace zerlin::synthesis_standin {

namespace {

using Clock = std::chrono::steady_clock;

// "wave: fragment at 1.25 s, 3 syllables (yi shan yi), 1.80 s, took 12 ms": where the fragment starts
// in its pattern, what it sings, how long it lasts and how long the answer took.
std::string LogLine(const char* method, const ZW::Singing::ScoreTemplate& score, double seconds, Clock::time_point began) {
    // Stays 0 when no syllable has a note.
    double at = 0;
    int sung = 0;
    std::string names;
    if (score.fragments_size() > 0) {
        bool first = true;
        for (const auto& syllable : score.fragments(0).syllables()) {
            if (first && syllable.notes_size() > 0) {
                at = syllable.notes(0).startframeindex() / 200.0;
                first = false;
            }
            // Silences, and syllables without phones, are neither counted nor named.
            if (syllable.phoneids_size() == 0 || IsSilencePhone(syllable.phoneids(0))) continue;
            std::string_view name;
            // Only a full set of three phones can be looked up; anything else is sung but shown as
            // "?".
            if (syllable.phoneids_size() == 3) {
                name = SyllableOfPhones({syllable.phoneids(0), syllable.phoneids(1), syllable.phoneids(2)});
            }
            if (sung++ > 0) names += ' ';
            names += name.empty() ? std::string_view("?") : name;
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    char text[160];
    std::snprintf(text, sizeof(text), "%s: fragment at %.2f s, %d syllables (", method, at, sung);
    char tail[96];
    std::snprintf(tail, sizeof(tail), "), %.2f s, took %lld ms", seconds, static_cast<long long>(took));
    // The names are joined as a string because their length grows with the number of syllables;
    // the fixed buffers hold only the short parts around them.
    return text + names + tail;
}

}  // namespace

StandinSynthesisService::StandinSynthesisService(LogSink log) : log_(std::move(log)) {}

// Logs the reason and hands the same text to the caller, so both sides see why.
grpc::Status StandinSynthesisService::Refused(const char* method, const std::string& why) const {
    if (log_) log_(std::string(method) + ": refused: " + why);
    return {grpc::StatusCode::INVALID_ARGUMENT, why};
}

bool StandinSynthesisService::Stopping(const grpc::ServerContext* context) const {
    // Without a context, only the service's own flag counts. The deadline is compared here as well
    // as the cancelled state, so a late call is noticed by the clock itself.
    return stopping_ || (context != nullptr && (context->IsCancelled() || std::chrono::system_clock::now() >= context->deadline()));
}

grpc::Status StandinSynthesisService::FetchRapMetadata(grpc::ServerContext* /*context*/,
                                                       const ZW::Singing::RapMetadataRequest* request,
                                                       ZW::Singing::RapMetadataReply* reply) {
    if (std::string why = RefusalOf(*request); !why.empty()) return Refused("rap metadata", why);
    const auto began = Clock::now();
    synthesis_answers::AnswerRap(request, reply);
    if (log_) {
        // A rap request lists its syllables as notes; shown as the score they make.
        ZW::Singing::ScoreTemplate score;
        auto* fragment = score.add_fragments();
        for (const auto& note : request->rapnotes()) {
            auto* syllable = fragment->add_syllables();
            // LogLine expects frames and divides by 200, so the seconds are converted first: 1.25
            // s becomes 250 and is shown as 1.25 again.
            syllable->add_notes()->set_startframeindex(note.starttimeinsec() * 200.0F);
            *syllable->mutable_phoneids() = note.phoneids();
        }
        log_(LogLine("rap metadata", score, reply->f0s_size() / 200.0, began));
    }
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchBaseMetadataInput(grpc::ServerContext* /*context*/,
                                                             const ZW::Singing::SingingBaseMetadataRequest* request,
                                                             ZW::Singing::MetadataReply* reply) {
    if (std::string why = RefusalOf(*request); !why.empty()) return Refused("base metadata", why);
    const auto began = Clock::now();
    synthesis_answers::AnswerBase(request, reply);
    // The reply holds one pitch value per frame, so its count gives the length: 360 values are
    // 1.80 s.
    if (log_) log_(LogLine("base metadata", request->scoretemplate(), reply->f0s_size() / 200.0, began));
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchAdditionMetadata(
    grpc::ServerContext* /*context*/, const ZW::Singing::SingingAdditionMetadataRequest* request,
    ZW::Singing::MetadataReply* reply) {
    if (std::string why = RefusalOf(*request); !why.empty()) return Refused("addition metadata", why);
    const auto began = Clock::now();
    synthesis_answers::AnswerAddition(request, reply);
    if (log_) log_(LogLine("addition metadata", request->scoretemplate(), reply->energy_size() / 200.0, began));
    return grpc::Status::OK;
}

grpc::Status StandinSynthesisService::FetchWave(grpc::ServerContext* context,
                                                const ZW::Singing::SingingRequest* request,
                                                ZW::Singing::WaveReply* reply) {
    if (std::string why = RefusalOf(*request); !why.empty()) return Refused("wave", why);
    const auto began = Clock::now();
    // Runs on this call's thread or within its time, so capturing the context by pointer is enough
    // as long as SingWave does not keep the check.
    std::optional<std::string> wav = SingWave(*request, [this, context] { return Stopping(context); });
    if (!wav) {
        // A call past its deadline counts as cancelled too.
        const bool late = context != nullptr && std::chrono::system_clock::now() >= context->deadline();
        // The order decides the status when several causes hold: a stopping service comes first,
        // then the deadline, and a plain cancellation is what remains.
        const grpc::Status status =
            stopping_ ? grpc::Status(grpc::StatusCode::UNAVAILABLE, "the local singer is stopping")
            : late    ? grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "the call's deadline passed")
                      : grpc::Status(grpc::StatusCode::CANCELLED, "the call was cancelled");
        if (log_) log_(LogLine("wave", request->scoretemplate(), 0, began) + " (stopped: " + status.error_message() + ")");
        return status;
    }
    reply->set_wavedata(std::move(*wav));
    if (log_) {
        // The text was moved into the reply, so the size is read from there. Past the 44 header
        // bytes each sample takes two: 158804 bytes make 79380 samples, or 1.8 s.
        const double seconds = static_cast<double>(reply->wavedata().size() - 44) / 2 / kSampleRate;
        log_(LogLine("wave", request->scoretemplate(), seconds, began));
    }
    return grpc::Status::OK;
}

std::optional<std::string> StandinSynthesisService::SingWave(const ZW::Singing::SingingRequest& request,
                                                             const StopCheck& stop) {
    // Both ways of singing below work from this one score; the default energy fills frames for
    // which the request gives none.
    const SungScore score = ScoreOf(request, kDefaultEnergy);
    std::vector<float> samples;
    if (!score.syllables.empty()) {
        samples = SingSyllables(score, VoiceOf(request.fontname()), SyllableBank::Instance(), kSampleRate, stop);
    }
    // No samples means there were no syllables or they could not be sung, and the pitch is hummed
    // instead. The stop check keeps an interrupted song from starting over as a hum.
    if (samples.empty() && !(stop && stop())) {
        samples = SingingVoice(score.f0, score.energy, kSampleRate, stop);
    }
    // Asked once more at the end, because singing may have broken off part way and a shortened
    // wave must not pass for a whole one. With an empty check this never returns nullopt, which
    // the overload without a check relies on when it dereferences the result.
    if (stop && stop()) return std::nullopt;
    return synthesis_answers::WavFile(samples, kSampleRate);
}

}  // namespace zerlin::synthesis_standin
