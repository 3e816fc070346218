#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QList>
#include <QMetaType>
#include <QString>

#include "ai/engine/syllable_feature.h"
#include "works/bean/pattern_id.h"
#include "zeriradizu_singing_v3.pb.h"

namespace zerlin {

class CurveContainer;

/// One fragment of a singing pattern for the synthesis service: its syllables, model ids, the
/// service's replies and the bookkeeping of the rendering pipeline. Made by the splitter and shared
/// by std::shared_ptr between the provider's queues, the cache and the tasks; no lock of its own,
/// the rendering provider serialises writers. A copy shares lists, replies and curves.
class FragmentFeature {
public:
    /// Seconds from the pattern start: the first syllable's start.
    double GetStartSeconds() const;
    /// The last syllable's start + 0.3 s: the closing silence starts where the singing ends.
    double GetEndSeconds() const;
    /// Frames from start to end, both included. Requests carry this + 3 values per curve.
    int32_t GetFrameCount() const;
    /// Curve `id` (0 pitch in Hz, 1 energy, 2 volume) of the resampled curves; empty when there are
    /// none or the id is unknown.
    QList<float> GetCurve(int id) const;
    /// Both ignore a pair whose start is not before its end and cap a fade at 50 ms.
    void SetFade1(double start, double end);
    void SetFade2(double start, double end);
    /// The lyrics of the first note of every syllable, concatenated (UTF-8).
    std::string GetText() const;
    std::shared_ptr<SyllableFeature> LastSyllable() const;
    /// The silence before the first sung syllable: the distance between the first two syllables when
    /// the fragment opens with "-sil-", else 0 (it opens with a breath). Called once syllables are in place.
    void UpdateHeadSilence();

    // Content ids -----------------------------------------------------------------------------
    uint64_t hash_id() const { return hash_id_; }
    void set_hash_id(uint64_t id) { hash_id_ = id; }
    uint64_t cache_id() const { return cache_id_; }
    void set_cache_id(uint64_t id) { cache_id_ = id; }
    uint64_t base_id() const { return base_id_; }
    void set_base_id(uint64_t id) { base_id_ = id; }
    uint64_t addition_id() const { return addition_id_; }
    void set_addition_id(uint64_t id) { addition_id_ = id; }
    uint64_t wave_id() const { return wave_id_; }
    void set_wave_id(uint64_t id) { wave_id_ = id; }

    // Content ---------------------------------------------------------------------------------
    QList<std::shared_ptr<SyllableFeature>>& syllables() { return syllables_; }
    const QList<std::shared_ptr<SyllableFeature>>& syllables() const { return syllables_; }
    const std::string& phone_align_model_id() const { return phone_align_model_id_; }
    void set_phone_align_model_id(const std::string& id) { phone_align_model_id_ = id; }
    const std::string& pitch_model_id() const { return pitch_model_id_; }
    void set_pitch_model_id(const std::string& id) { pitch_model_id_ = id; }
    const std::string& energy_model_id() const { return energy_model_id_; }
    void set_energy_model_id(const std::string& id) { energy_model_id_ = id; }
    const std::string& power_model_id() const { return power_model_id_; }
    void set_power_model_id(const std::string& id) { power_model_id_ = id; }
    const std::string& wave_model_id() const { return wave_model_id_; }
    void set_wave_model_id(const std::string& id) { wave_model_id_ = id; }
    const std::shared_ptr<CurveContainer>& curves() const { return curves_; }
    void set_curves(std::shared_ptr<CurveContainer> curves) { curves_ = std::move(curves); }

    // Replies of the service ------------------------------------------------------------------
    const std::shared_ptr<ZW::Singing::RapMetadataReply>& rap_metadata_reply() const { return rap_metadata_reply_; }
    void set_rap_metadata_reply(std::shared_ptr<ZW::Singing::RapMetadataReply> r) { rap_metadata_reply_ = std::move(r); }
    const std::shared_ptr<ZW::Singing::MetadataReply>& base_metadata_reply() const { return base_metadata_reply_; }
    void set_base_metadata_reply(std::shared_ptr<ZW::Singing::MetadataReply> r) { base_metadata_reply_ = std::move(r); }
    const std::shared_ptr<ZW::Singing::MetadataReply>& addition_metadata_reply() const {
        return addition_metadata_reply_;
    }
    void set_addition_metadata_reply(std::shared_ptr<ZW::Singing::MetadataReply> r) {
        addition_metadata_reply_ = std::move(r);
    }
    const std::shared_ptr<ZW::Singing::WaveReply>& wave_reply() const { return wave_reply_; }
    void set_wave_reply(std::shared_ptr<ZW::Singing::WaveReply> r) { wave_reply_ = std::move(r); }

    // Pipeline state --------------------------------------------------------------------------
    /// Id of the fragment's audio in the audio engine, −1 until delivered.
    int64_t audio_id() const { return audio_id_; }
    void set_audio_id(int64_t id) { audio_id_ = id; }
    PatternID& pattern_id() { return pattern_id_; }
    const PatternID& pattern_id() const { return pattern_id_; }
    bool has_base_metadata() const { return has_base_metadata_; }
    void set_has_base_metadata(bool has) { has_base_metadata_ = has; }
    bool has_addition_metadata() const { return has_addition_metadata_; }
    void set_has_addition_metadata(bool has) { has_addition_metadata_ = has; }
    bool has_audio() const { return has_audio_; }
    void set_has_audio(bool has) { has_audio_ = has; }
    const QString& lyric_text() const { return lyric_text_; }
    void set_lyric_text(const QString& text) { lyric_text_ = text; }

    // Times: seconds from the pattern start, except real_start_time (from the work's start) -------
    double fade_start1() const { return fade_start1_; }
    double fade_end1() const { return fade_end1_; }
    double fade_start2() const { return fade_start2_; }
    double fade_end2() const { return fade_end2_; }
    double real_start_time() const { return real_start_time_; }
    void set_real_start_time(double seconds) { real_start_time_ = seconds; }
    /// The pattern's real_pos and real_dur in ticks when the fragment was made.
    int32_t real_pos() const { return real_pos_; }
    void set_real_pos(int32_t tick) { real_pos_ = tick; }
    int32_t real_dur() const { return real_dur_; }
    void set_real_dur(int32_t ticks) { real_dur_ = ticks; }

    // Rap -------------------------------------------------------------------------------------
    bool is_rap() const { return is_rap_; }
    void set_is_rap(bool rap) { is_rap_ = rap; }
    float head_silence() const { return head_silence_; }
    void set_head_silence(float seconds) { head_silence_ = seconds; }
    float tail_silence() const { return tail_silence_; }
    void set_tail_silence(float seconds) { tail_silence_ = seconds; }
    bool use_note_pitch() const { return use_note_pitch_; }
    void set_use_note_pitch(bool use) { use_note_pitch_ = use; }

private:
    uint64_t hash_id_ = 0;
    uint64_t cache_id_ = 0;
    uint64_t base_id_ = 0;
    uint64_t addition_id_ = 0;
    uint64_t wave_id_ = 0;
    QList<std::shared_ptr<SyllableFeature>> syllables_;
    std::string phone_align_model_id_;
    std::string pitch_model_id_;
    std::string energy_model_id_;
    std::string power_model_id_;
    std::string wave_model_id_;
    std::shared_ptr<ZW::Singing::RapMetadataReply> rap_metadata_reply_;
    std::shared_ptr<ZW::Singing::MetadataReply> base_metadata_reply_;
    std::shared_ptr<ZW::Singing::MetadataReply> addition_metadata_reply_;
    std::shared_ptr<ZW::Singing::WaveReply> wave_reply_;
    std::shared_ptr<CurveContainer> curves_;
    int64_t audio_id_ = -1;
    PatternID pattern_id_;
    bool has_base_metadata_ = false;
    bool has_addition_metadata_ = false;
    bool has_audio_ = false;
    QString lyric_text_;
    double fade_start1_ = 0;
    double fade_end1_ = 0;
    double fade_start2_ = 0;
    double fade_end2_ = 0;
    double real_start_time_ = 0;
    int32_t real_pos_ = 0;
    int32_t real_dur_ = 0;
    bool is_rap_ = false;
    float head_silence_ = 0.8F;
    float tail_silence_ = 0.18F;
    bool use_note_pitch_ = false;
};

}  // namespace zerlin

// Travels inside a QVariant ("target_fragment" of a failure request) across threads.
Q_DECLARE_METATYPE(zerlin::FragmentFeature)
