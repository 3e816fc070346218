/*
 * Answers timing, curve and text queries about a fragment from its list of syllables, and stores
 * its fades and leading silence. The time span runs from the first syllable's start to a fixed
 * tail after the last one's start, so the list must be in time order. The frame count is derived
 * from that span.
 */
#include "ai/engine/fragment_feature.h"

#include <algorithm>
#include <cmath>

#include "ai/engine/frame_util.h"
#include "works/bean/curve_container.h"

namespace zerlin {

namespace {

// The longest fade: single-precision 0.05 widened, as stored fades have always been.
constexpr double kMaxFadeSeconds = static_cast<double>(0.05F);
constexpr double kTailSeconds = 0.3;

// Registered by name so a QVariant holding a fragment can be matched by "zerlin::FragmentFeature".
const int kFragmentMetaTypeId = qRegisterMetaType<FragmentFeature>("zerlin::FragmentFeature");

bool StoreFade(double start, double end, double& fade_start, double& fade_end) {
    // Written as a negated comparison so that NaN is refused too; a refused range leaves the
    // previous fade untouched.
    if (!(start < end)) {
        return false;
    }
    fade_start = start;
    // From 1.0 to 1.2 the end is cut to about 1.05; from 1.0 to 1.02 it stays.
    fade_end = std::min(end, start + kMaxFadeSeconds);
    return true;
}

}  // namespace

double FragmentFeature::GetStartSeconds() const {
    return syllables_.isEmpty() ? 0.0 : syllables_.first()->GetStartTime();
}

double FragmentFeature::GetEndSeconds() const {
    // The tail counts from the last syllable's start, not its end; an empty fragment spans 0 to
    // 0.3 s.
    return syllables_.isEmpty() ? kTailSeconds : syllables_.last()->GetStartTime() + kTailSeconds;
}

int32_t FragmentFeature::GetFrameCount() const {
    // The added 1 counts the frames at both ends of the span.
    return static_cast<int32_t>(std::round((GetEndSeconds() - GetStartSeconds()) * kFramesPerSecond)) + 1;
}

QList<float> FragmentFeature::GetCurve(int id) const {
    if (!curves_ || id < 0 || id > 2) {
        return {};
    }
    return curves_->GetCurve(id);
}

void FragmentFeature::SetFade1(double start, double end) { StoreFade(start, end, fade_start1_, fade_end1_); }

void FragmentFeature::SetFade2(double start, double end) { StoreFade(start, end, fade_start2_, fade_end2_); }

std::string FragmentFeature::GetText() const {
    std::string text;
    for (const auto& syllable : syllables_) {
        // Only the first note's lyric is taken, so further notes of a syllable add no text.
        if (!syllable->notes().isEmpty()) {
            text += syllable->notes().first()->lyric();
        }
    }
    return text;
}

std::shared_ptr<SyllableFeature> FragmentFeature::LastSyllable() const {
    return syllables_.isEmpty() ? nullptr : syllables_.last();
}

void FragmentFeature::UpdateHeadSilence() {
    head_silence_ = 0;
    // The size test must come first, since it guards both index accesses.
    if (syllables_.size() < 2 || !syllables_[0]->IsSil() || syllables_[0]->notes().isEmpty() ||
        syllables_[1]->notes().isEmpty()) {
        return;
    }
    // The silence lasts from the first note of the silent syllable to the first note of the next
    // one.
    head_silence_ = static_cast<float>(
        FrameToSecond(syllables_[1]->notes().first()->start_frame() - syllables_[0]->notes().first()->start_frame()));
}

}  // namespace zerlin
