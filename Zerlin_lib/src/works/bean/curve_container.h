#pragma once
#include <QList>

#include <array>
#include <memory>

namespace zerlin {

/// Three dense per-tick curves of a singing pattern or of a stretch of it: 0 edited pitch (on
/// the pitch scale), 1 energy, 2 volume; a negative value (-1) marks a tick with no edited value.
/// Owned by its pattern, fragment, clipboard entry or undo command; segments are copies.
/// No lock: the GUI thread edits, the rendering thread reads and copies. Curves no one has written
/// yet may share one buffer (implicit sharing): writing through GetCurve detaches that curve first.
class CurveContainer {
public:
    static constexpr int kCurveCount = 3;
    static constexpr int kPitchCurve = 0;
    static constexpr int kEnergyCurve = 1;
    static constexpr int kVolumeCurve = 2;

    /// Three curves of `length` values -1, sharing one buffer until written.
    explicit CurveContainer(int length);
    /// A copy of `other` (an empty container when `other` is null).
    explicit CurveContainer(const std::shared_ptr<CurveContainer>& other);

    /// Copies from the start of each of `other`'s curves as many values as this container holds.
    void CopyFrom(const std::shared_ptr<CurveContainer>& other);
    int GetLength() const;
    /// `id` must be 0, 1 or 2.
    QList<float>& GetCurve(int id);
    const QList<float>& GetCurve(int id) const;
    /// A new container with ticks index .. index + count - 1 (cut at the end); null when this
    /// container is empty, an empty container when the index or count is out of range.
    std::shared_ptr<CurveContainer> GetSegment(int index, int count) const;
    /// True (and an INFO line) when the container holds no value.
    bool IsEmpty() const;
    /// Every curve gets exactly `length` values; new ticks are 0, not -1.
    void Resize(int length);
    /// Pastes `source` at tick `pos`, cut at this container's end; returns the ticks pasted.
    int CopySegment(const std::shared_ptr<CurveContainer>& source, int pos);

private:
    std::array<QList<float>, kCurveCount> curves_;
};

/// Pitch scale (semitones, 57.5 = 220 Hz, -1 = unvoiced) to hertz; -1 gives 0.
float PitchToHz(double pitch);
/// Hertz to the pitch scale; 0 gives -1.
double HzToPitch(float hz);

}  // namespace zerlin
