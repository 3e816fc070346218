#include "works/bean/curve_container.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace zerlin {
namespace {

// ln 2 to eleven decimals; stored curves and the service agree on values made with it.
constexpr double kLn2 = 0.69314718056;
constexpr double kPitchAt220Hz = 57.5;

}  // namespace

CurveContainer::CurveContainer(int length) {
    for (QList<float>& curve : curves_) {
        curve = QList<float>(std::max(length, 0), -1.0f);
    }
}

CurveContainer::CurveContainer(const std::shared_ptr<CurveContainer>& other)
    : CurveContainer(other ? other->GetLength() : 0) {
    CopyFrom(other);
}

void CurveContainer::CopyFrom(const std::shared_ptr<CurveContainer>& other) {
    if (!other || other.get() == this) {
        return;
    }
    for (int id = 0; id < kCurveCount; ++id) {
        QList<float>& dst = curves_[id];
        const QList<float>& src = other->curves_[id];
        // A shorter source fills what it has rather than reading past its end.
        const qsizetype n = std::min(dst.size(), src.size());
        std::copy(src.cbegin(), src.cbegin() + n, dst.begin());
    }
}

int CurveContainer::GetLength() const { return static_cast<int>(curves_[kPitchCurve].size()); }

QList<float>& CurveContainer::GetCurve(int id) {
    Q_ASSERT(id >= 0 && id < kCurveCount);
    return curves_[id];
}

const QList<float>& CurveContainer::GetCurve(int id) const {
    Q_ASSERT(id >= 0 && id < kCurveCount);
    return curves_[id];
}

std::shared_ptr<CurveContainer> CurveContainer::GetSegment(int index, int count) const {
    const int length = GetLength();
    if (length == 0) {
        return nullptr;
    }
    if (index < 0 || index >= length || count <= 0) {
        return std::make_shared<CurveContainer>(0);
    }
    // 64-bit sum: a huge count must cut at the end, not wrap.
    if (static_cast<qint64>(index) + count > length) {
        count = length - index;
    }
    auto segment = std::make_shared<CurveContainer>(count);
    for (int id = 0; id < kCurveCount; ++id) {
        const QList<float>& src = curves_[id];
        std::copy(src.cbegin() + index, src.cbegin() + index + count, segment->curves_[id].begin());
    }
    return segment;
}

bool CurveContainer::IsEmpty() const {
    if (GetLength() == 0) {
        LOG(INFO) << "Curve container is empty";
        return true;
    }
    return false;
}

void CurveContainer::Resize(int length) {
    for (QList<float>& curve : curves_) {
        curve.resize(std::max(length, 0), 0.0f);
    }
}

int CurveContainer::CopySegment(const std::shared_ptr<CurveContainer>& source, int pos) {
    const int length = GetLength();
    if (length == 0) {
        return 0;
    }
    if (!source || source->IsEmpty()) {
        return 0;
    }
    if (pos < 0 || pos >= length) {
        return 0;
    }
    // Pasting a container into itself reads from a snapshot, not from values being overwritten.
    const std::shared_ptr<CurveContainer> from =
        source.get() == this ? std::make_shared<CurveContainer>(source) : source;
    const int source_length = from->GetLength();
    const int n = static_cast<qint64>(source_length) + pos > length ? length - pos : source_length;
    for (int id = 0; id < kCurveCount; ++id) {
        const QList<float>& src = from->curves_[id];
        std::copy(src.cbegin(), src.cbegin() + n, curves_[id].begin() + pos);
    }
    return n;
}

float PitchToHz(double pitch) {
    if (pitch == -1.0) {
        return 0.0f;
    }
    const float ratio = static_cast<float>(std::exp((pitch - kPitchAt220Hz) * kLn2 / 12.0));
    return ratio * 220.0f;
}

double HzToPitch(float hz) {
    if (hz == 0.0f) {
        return -1.0;
    }
    const float semitones = static_cast<float>(std::log(hz / 220.0) * 12.0 / kLn2);
    return static_cast<double>(semitones + 57.5f);
}

}  // namespace zerlin
