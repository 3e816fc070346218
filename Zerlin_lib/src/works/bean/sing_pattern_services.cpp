// The singing pattern's services for rendering and playback: segment map, model ids, resampled
// curves and volume runs.
#include <glog/logging.h>

#include <algorithm>
#include <climits>

#include "works/bean/sing_pattern.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The curve's value at a tick, clamped into the curve (-1 for an empty one).
float ValueAt(const QList<float>& curve, int tick) {
    if (curve.isEmpty()) {
        return -1.0f;
    }
    return curve[std::clamp<qsizetype>(tick, 0, curve.size() - 1)];
}

}  // namespace

// ==== Segment map

void SingPattern::SetSegment(qint64 key, double start_seconds, double end_seconds, bool is_ready) {
    std::lock_guard<std::mutex> lock(segments_mutex_);
    segments_.insert(key, PatternSegment{start_seconds, end_seconds, is_ready});
}

void SingPattern::ClearSegments() {
    std::lock_guard<std::mutex> lock(segments_mutex_);
    segments_.clear();
}

void SingPattern::MarkSegmentReady(qint64 key) {
    std::lock_guard<std::mutex> lock(segments_mutex_);
    auto it = segments_.find(key);
    if (it != segments_.end()) {
        it->is_ready = true;
    }
}

QMap<qint64, PatternSegment> SingPattern::segments() const {
    std::lock_guard<std::mutex> lock(segments_mutex_);
    // A shared copy would let the next insert write in place once the caller drops it, with no
    // ordering against the caller's reads (Qt checks the share count relaxed): hand out our own.
    QMap<qint64, PatternSegment> snapshot = segments_;
    snapshot.detach();
    return snapshot;
}

void SingPattern::AddFragmentSegment(const Work& work, qint64 key, double start_seconds, double end_seconds,
                                     double& cursor, int& gap_counter, bool is_last) {
    const double length = work.TickToSecond(real_pos() + real_dur()) - work.TickToSecond(real_pos());
    std::lock_guard<std::mutex> lock(segments_mutex_);
    if (start_seconds > cursor) {
        segments_.insert(gap_counter, PatternSegment{cursor, start_seconds, true});
        ++gap_counter;
    } else if (start_seconds < cursor && start_seconds > 0.0) {
        // Overlapping fragments do not overlap in the map.
        start_seconds = cursor;
    }
    segments_.insert(key, PatternSegment{start_seconds, end_seconds, false});
    cursor = end_seconds;
    if (is_last && end_seconds < length) {
        segments_.insert(gap_counter, PatternSegment{end_seconds, length, true});
    }
}

// ==== Model ids

std::string SingPattern::GetPhoneAlignFontId() const {
    return SingerList::GetInstance()->GetPhoneAlignFont(singer_id_).toStdString();
}

std::string SingPattern::GetPitchFontId() const {
    return SingerList::GetInstance()->GetPitchFont(singer_id_, sing_method_id_).toStdString();
}

std::string SingPattern::GetEnergyFontId() const {
    return SingerList::GetInstance()->GetEnergyFont(singer_id_).toStdString();
}

std::string SingPattern::GetWaveFontId() const {
    return SingerList::GetInstance()->GetWaveFont(singer_id_).toStdString();
}

// ==== Curves

std::shared_ptr<CurveContainer> SingPattern::ResampleCurves(const std::shared_ptr<Work>& work, double start_seconds,
                                                            double end_seconds, double step_seconds) const {
    // Written so that NaN fails too, and so that the count below fits an int.
    if (!work || !(start_seconds < end_seconds) || !(step_seconds > 0.0) ||
        !((end_seconds - start_seconds) / step_seconds < static_cast<double>(INT_MAX))) {
        LOG(ERROR) << "Interpolation time error";
        return nullptr;
    }
    const int count = static_cast<int>((end_seconds - start_seconds) / step_seconds) + 1;
    auto sampled = std::make_shared<CurveContainer>(count);
    const int pos = real_pos();
    const double pattern_start = work->TickToSecond(pos);

    std::vector<int> ticks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int tick = work->SecondToTick(pattern_start + start_seconds + i * step_seconds) - pos;
        ticks[static_cast<size_t>(i)] = std::clamp(tick, 0, real_dur());
    }
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        const QList<float>& source = curves_->GetCurve(id);
        QList<float>& target = sampled->GetCurve(id);
        for (int i = 0; i < count; ++i) {
            const float v = ValueAt(source, ticks[static_cast<size_t>(i)]);
            float out = v;
            if (id == CurveContainer::kPitchCurve) {
                out = v > 0.0f ? PitchToHz(v) : -1.0f;
            } else if (id == CurveContainer::kEnergyCurve) {
                out = (v >= 0.0f && v <= 1.0f) ? v : -1.0f;
            }
            target[i] = out;
        }
    }
    return sampled;
}

std::shared_ptr<AudioFragment> SingPattern::MakeAudioFragment(const std::shared_ptr<Work>& work, int curve_id) const {
    auto fragment = std::make_shared<AudioFragment>();
    if (curve_id != CurveContainer::kVolumeCurve || !work) {
        return fragment;
    }
    const QList<float>& volume = curves_->GetCurve(CurveContainer::kVolumeCurve);
    const int pos = real_pos();
    const double pattern_start = work->TickToSecond(pos);

    // Emits the run of ticks first .. last when it has at least two ticks.
    auto emit_run = [&](int first, int last) {
        if (first >= last) {
            return;
        }
        const double start = work->TickToSecond(pos + first);
        const double end = work->TickToSecond(pos + last);
        LOG(INFO) << "start time " << start << ", end time " << end;
        std::vector<float> values;
        for (int k = 0;; ++k) {
            const double t = start + k * 0.01;
            if (!(t < end)) {
                break;
            }
            values.push_back(ValueAt(volume, work->SecondToTick(t) - pos));
        }
        fragment->curves.push_back(std::move(values));
        fragment->offsets.push_back(static_cast<int>((start - pattern_start) * 100.0));
    };

    const int ticks = std::min(real_dur(), static_cast<int>(volume.size()));
    bool in_run = false;
    int run_start = 0;
    for (int i = 0; i < ticks; ++i) {
        if (volume[i] >= 0.0f) {
            if (!in_run) {
                run_start = i;
            }
            in_run = true;
        } else if (in_run) {
            emit_run(run_start, i - 1);
            in_run = false;
            run_start = 0;
        }
    }
    // A run that reaches the pattern's last tick has no unset tick to close it; it still shapes
    // the volume, so it ends at that tick.
    if (in_run) {
        emit_run(run_start, ticks - 1);
    }
    return fragment;
}

}  // namespace zerlin
