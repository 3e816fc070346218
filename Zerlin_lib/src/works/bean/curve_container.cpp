#include "works/bean/curve_container.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zerlin {
namespace {

// ln 2 to eleven decimals; stored curves and the service agree on values made with it.
constexpr double kLn2 = 0.69314718056;
constexpr double kPitchAt220Hz = 57.5;

/// A curve of `length` values -1, without filling or paging in memory each time: every blank
/// curve is a prefix of one shared buffer of -1s, as long as the longest asked for so far (kept
/// for the rest of the run). Writing a curve detaches it into a buffer of its own length, so the
/// shared values are only ever read. A new pattern thus costs no pass over its ticks, however
/// long it is or whatever lengths the patterns before it had.
QList<float> BlankCurve(int length) {
    if (length <= 0) {
        return {};
    }
    using Buffer = QArrayDataPointer<float>;
    static std::mutex mutex;
    static Buffer* const longest = new Buffer();  // never destroyed: containers may outlive statics
    const std::lock_guard<std::mutex> lock(mutex);
    if (longest->size < length) {
        Buffer grown(QTypedArrayData<float>::allocate(length));
        grown->copyAppend(length, -1.0f);
        longest->swap(grown);
    }
    Buffer prefix(*longest);  // shares the buffer: a reference, not a copy
    prefix.size = length;
    return QList<float>(std::move(prefix));
}

}  // namespace

CurveContainer::CurveContainer(int length) {
    // All three curves start on the shared blank values: most patterns never have all of them
    // edited, and a write detaches only the curve written.
    curves_.fill(BlankCurve(length));
}

CurveContainer::CurveContainer(const std::shared_ptr<CurveContainer>& other) {
    if (!other) {
        return;
    }
    // Copied value by value, not shared: the rendering thread copies while the GUI thread edits,
    // and taking a reference to a list the other thread may reallocate at any moment is unsafe.
    for (int id = 0; id < kCurveCount; ++id) {
        const QList<float>& src = other->curves_[id];
        curves_[id] = QList<float>(src.cbegin(), src.cend());
    }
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
    auto segment = std::make_shared<CurveContainer>(0);
    for (int id = 0; id < kCurveCount; ++id) {
        const QList<float>& src = curves_[id];
        segment->curves_[id] = QList<float>(src.cbegin() + index, src.cbegin() + index + count);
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
