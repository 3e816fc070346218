// The work's timeline lists and the conversions between ticks, bars and seconds.
#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "works/bean/tick_math.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kTicksPerQuarter = 480;
// Read in place of a missing time signature (an empty list or a null point).
constexpr int kDefaultNumerator = 4;
constexpr int kDefaultDenominator = 4;

template <typename Point>
bool IsValidIndex(const QList<std::shared_ptr<Point>>& list, int index) {
    return index >= 0 && index < list.size();
}

// Writes the message followed by the index when the index is invalid.
template <typename Point>
bool CheckIndex(const QList<std::shared_ptr<Point>>& list, int index, const char* message) {
    if (IsValidIndex(list, index)) {
        return true;
    }
    qDebug().noquote().nospace() << message << index;
    return false;
}

template <typename Point>
std::shared_ptr<Point> PointAt(const QList<std::shared_ptr<Point>>& list, int index,
                               const char* message) {
    return CheckIndex(list, index, message) ? list.at(index) : nullptr;
}

// The lists are kept sorted, so finding a position is a binary search.
template <typename Point>
typename QList<std::shared_ptr<Point>>::const_iterator LowerBound(const QList<std::shared_ptr<Point>>& list, int pos) {
    return std::lower_bound(list.cbegin(), list.cend(), pos,
                            [](const std::shared_ptr<Point>& p, int value) { return p->pos() < value; });
}

template <typename Point>
bool HasPointAt(const QList<std::shared_ptr<Point>>& list, const std::shared_ptr<Point>& point) {
    if (!point) {
        qDebug() << "has point at: null point";
        return false;
    }
    const auto it = LowerBound(list, point->pos());
    return it != list.cend() && (*it)->pos() == point->pos();
}

// Puts the point in its place unless its position is taken; the index it took, or -1.
template <typename Point>
qsizetype InsertIfFree(QList<std::shared_ptr<Point>>& list, const std::shared_ptr<Point>& point) {
    if (!point || HasPointAt(list, point)) {
        return -1;
    }
    const qsizetype index = std::distance(list.cbegin(), LowerBound(list, point->pos()));
    list.insert(index, point);
    return index;
}

template <typename Point>
void SortByPos(QList<std::shared_ptr<Point>>& list) {
    const auto less = [](const std::shared_ptr<Point>& a, const std::shared_ptr<Point>& b) {
        return a->pos() < b->pos();
    };
    if (!std::is_sorted(list.cbegin(), list.cend(), less)) {
        std::sort(list.begin(), list.end(), less);
    }
}

// One pass for a whole list: sorted by position, and of the points sharing a position the one
// that came first, as inserting them in order would keep. Null points are dropped.
template <typename Point>
QList<std::shared_ptr<Point>> SortedUnique(QList<std::shared_ptr<Point>> points) {
    points.removeIf([](const std::shared_ptr<Point>& p) { return !p; });
    std::stable_sort(points.begin(), points.end(),
                     [](const std::shared_ptr<Point>& a, const std::shared_ptr<Point>& b) { return a->pos() < b->pos(); });
    const auto last = std::unique(points.begin(), points.end(),
                                  [](const std::shared_ptr<Point>& a, const std::shared_ptr<Point>& b) {
                                      return a->pos() == b->pos();
                                  });
    points.erase(last, points.end());
    return points;
}

// Stands in for an empty tempo list, which a work in use never has.
const Tempo& DefaultTempo() {
    static const Tempo tempo(0, 120.0f);
    return tempo;
}

int Denominator(const std::shared_ptr<Beat>& beat) {
    // Below 1 a signature has no note value; read it as a whole note so that nothing divides by 0.
    return beat ? std::max(1, beat->denominator()) : kDefaultDenominator;
}

int Numerator(const std::shared_ptr<Beat>& beat) {
    return beat ? std::max(1, beat->numerator()) : kDefaultNumerator;
}

// Bar arithmetic runs in 64 bits. Sums of signature lengths are held within ±2^62, where the
// next step (a bar count below 2^32 times a bar length below 2^31) cannot overflow, and each
// result is clamped into int on the way out.
constexpr int64_t kTickSumLimit = int64_t{1} << 62;

int64_t AddClamped(int64_t a, int64_t b) {
    // |a| <= 2^62 and |b| < 2^63: the sum can only overflow when both share a sign.
    if (b > 0 && a > INT64_MAX - b) {
        return kTickSumLimit;
    }
    if (b < 0 && a < INT64_MIN - b) {
        return -kTickSumLimit;
    }
    return std::clamp(a + b, -kTickSumLimit, kTickSumLimit);
}

int ClampToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace

// ==== Inserts

bool Work::AddTempo(int tick, float bpm) { return InsertTempo(std::make_shared<Tempo>(tick, bpm)); }

bool Work::AddBeat(int bar, int numerator, int denominator) {
    return InsertBeat(std::make_shared<Beat>(bar, numerator, denominator));
}

bool Work::AddTone(int bar, QString key) { return InsertTone(std::make_shared<Tone>(bar, std::move(key))); }

bool Work::AddMark(int tick, QString text) {
    return InsertMark(std::make_shared<SongMark>(tick, std::move(text)));
}

bool Work::InsertTempo(const std::shared_ptr<Tempo>& tempo) {
    const qsizetype index = InsertIfFree(tempos_, tempo);
    if (index < 0) {
        return false;
    }
    RecomputeTempoTimes();  // already in order: no sort
    return true;
}

bool Work::InsertBeat(const std::shared_ptr<Beat>& beat) {
    return InsertIfFree(beats_, beat) >= 0;
}

bool Work::InsertTone(const std::shared_ptr<Tone>& tone) {
    return InsertIfFree(tones_, tone) >= 0;
}

bool Work::InsertMark(const std::shared_ptr<SongMark>& mark) {
    return InsertIfFree(marks_, mark) >= 0;
}

void Work::SetTempoList(QList<std::shared_ptr<Tempo>> tempos) {
    tempos_ = SortedUnique(std::move(tempos));
    UpdateTempoTime();
}

void Work::SetBeatList(QList<std::shared_ptr<Beat>> beats) { beats_ = SortedUnique(std::move(beats)); }
void Work::SetToneList(QList<std::shared_ptr<Tone>> tones) { tones_ = SortedUnique(std::move(tones)); }
void Work::SetMarkList(QList<std::shared_ptr<SongMark>> marks) { marks_ = SortedUnique(std::move(marks)); }

bool Work::HasTempoAt(const std::shared_ptr<Tempo>& tempo) const { return HasPointAt(tempos_, tempo); }
bool Work::HasBeatAt(const std::shared_ptr<Beat>& beat) const { return HasPointAt(beats_, beat); }
bool Work::HasToneAt(const std::shared_ptr<Tone>& tone) const { return HasPointAt(tones_, tone); }
bool Work::HasMarkAt(const std::shared_ptr<SongMark>& mark) const { return HasPointAt(marks_, mark); }

// ==== Getters

std::shared_ptr<Tempo> Work::GetTempo(int index) const {
    return PointAt(tempos_, index, "get tempo invalid index: ");
}

std::shared_ptr<Beat> Work::GetBeat(int index) const {
    return PointAt(beats_, index, "get beat invalid index: ");
}

std::shared_ptr<Tone> Work::GetTone(int index) const {
    return PointAt(tones_, index, "get tone invalid index: ");
}

std::shared_ptr<SongMark> Work::GetMark(int index) const {
    return PointAt(marks_, index, "get mark invalid index: ");
}

int Work::GetTempoCount() const { return static_cast<int>(tempos_.size()); }
int Work::GetBeatCount() const { return static_cast<int>(beats_.size()); }
int Work::GetToneCount() const { return static_cast<int>(tones_.size()); }
int Work::GetMarkCount() const { return static_cast<int>(marks_.size()); }

// ==== Modify, remove, clear, sort

bool Work::ModifyTempo(int index, float bpm) {
    if (!IsValidIndex(tempos_, index)) {
        qDebug() << "kInvalid argument";
        return false;
    }
    tempos_.at(index)->set_bpm(bpm);
    UpdateTempoTime();
    return true;
}

void Work::ModifyBeat(int index, int numerator, int denominator) {
    if (!CheckIndex(beats_, index, "modify beat invalid index: ")) {
        return;
    }
    beats_.at(index)->set_numerator(numerator);
    beats_.at(index)->set_denominator(denominator);
}

void Work::ModifyTone(int index, QString key) {
    if (!CheckIndex(tones_, index, "modify tone invalid argument: ")) {
        return;
    }
    tones_.at(index)->set_tone(key);
}

bool Work::ModifyMark(int index, QString text) {
    if (!IsValidIndex(marks_, index)) {
        qDebug() << "kInvalid argument";
        return false;
    }
    marks_.at(index)->set_mark(text);
    SortMarks();
    return true;
}

bool Work::RemoveTempo(int index) {
    if (!CheckIndex(tempos_, index, "remove tempo invalid index: ")) {
        return false;
    }
    tempos_.removeAt(index);
    UpdateTempoTime();
    return true;
}

void Work::RemoveBeat(int index) {
    if (!CheckIndex(beats_, index, "remove beat invalid index: ")) {
        return;
    }
    beats_.removeAt(index);
    SortBeats();
}

void Work::RemoveTone(int index) {
    if (!CheckIndex(tones_, index, "remove tone invalid index: ")) {
        return;
    }
    tones_.removeAt(index);
    SortTones();
}

bool Work::RemoveMark(int index) {
    if (!CheckIndex(marks_, index, "remove mark invalid index: ")) {
        return false;
    }
    marks_.removeAt(index);
    SortMarks();
    return true;
}

void Work::ClearTempos() { tempos_.clear(); }
void Work::ClearBeats() { beats_.clear(); }
void Work::ClearTones() { tones_.clear(); }
void Work::ClearMarks() { marks_.clear(); }

void Work::SortTempos() { SortByPos(tempos_); }
void Work::SortBeats() { SortByPos(beats_); }
void Work::SortTones() { SortByPos(tones_); }
void Work::SortMarks() { SortByPos(marks_); }

void Work::UpdateTempoTime() {
    SortTempos();
    RecomputeTempoTimes();
}

void Work::RecomputeTempoTimes() {
    if (tempos_.isEmpty()) {
        return;
    }
    tempos_.first()->set_start_second(0.0);
    // Start times come from the BPM in double precision, not from the single-precision tick rate.
    double seconds = 0.0;
    for (qsizetype i = 1; i < tempos_.size(); ++i) {
        const Tempo& previous = *tempos_.at(i - 1);
        seconds += 60.0 / static_cast<double>(previous.bpm()) / 480.0 *
                   static_cast<double>(tempos_.at(i)->pos() - previous.pos());
        tempos_.at(i)->set_start_second(seconds);
    }
}

// ==== Tempo conversions. They run per tick while curves are sampled, so the point in force is found
// by binary search. On the sorted list that is the same point a scan from the last point down finds,
// so results are bit for bit those of the scan.

const Tempo* Work::TempoAtTick(int tick) const {
    if (tempos_.isEmpty()) {
        return &DefaultTempo();
    }
    const auto after = std::upper_bound(
        tempos_.cbegin(), tempos_.cend(), tick,
        [](int t, const std::shared_ptr<Tempo>& point) { return t < point->pos(); });
    return after == tempos_.cbegin() ? tempos_.first().get() : std::prev(after)->get();
}

const Tempo* Work::TempoAtSecond(double seconds) const {
    if (tempos_.isEmpty()) {
        return &DefaultTempo();
    }
    // Written as !(s >= start) so that a NaN time, like in the scan, matches no point.
    const auto after = std::upper_bound(
        tempos_.cbegin(), tempos_.cend(), seconds,
        [](double s, const std::shared_ptr<Tempo>& point) { return !(s >= point->start_second()); });
    return after == tempos_.cbegin() ? tempos_.first().get() : std::prev(after)->get();
}

std::shared_ptr<Tempo> Work::GetTempoByTick(int tick) const {
    // Per tick while vibratos are baked: the same binary search as TempoAtTick.
    const auto after = std::upper_bound(
        tempos_.cbegin(), tempos_.cend(), tick,
        [](int t, const std::shared_ptr<Tempo>& point) { return t < point->pos(); });
    return after == tempos_.cbegin() ? nullptr : *std::prev(after);
}

double Work::TickToSecond(int tick) const {
    if (tick < 0) {
        const Tempo& first = tempos_.isEmpty() ? DefaultTempo() : *tempos_.first();
        return static_cast<double>(tick) / first.ticks_per_second();
    }
    const Tempo* tempo = TempoAtTick(tick);
    return tempo->start_second() +
           (static_cast<double>(tick) - static_cast<double>(tempo->pos())) / tempo->ticks_per_second();
}

int Work::SecondToTick(double seconds) const {
    if (seconds < 0) {
        const Tempo& first = tempos_.isEmpty() ? DefaultTempo() : *tempos_.first();
        return ClampToInt(std::trunc(first.ticks_per_second() * seconds));
    }
    const Tempo* tempo = TempoAtSecond(seconds);
    // Rounded in double (halves away from zero, as lround) and clamped, so any time converts.
    const double ticks = std::round(tempo->ticks_per_second() * (seconds - tempo->start_second()));
    return ClampToInt(static_cast<double>(tempo->pos()) + ticks);
}

// ==== Bars and signatures

int Work::GetTicksPerBeat(const std::shared_ptr<Beat>& beat) const {
    const int d = Denominator(beat);
    const int ticks = d >= 4 ? kTicksPerQuarter / (d / 4) : (4 / d) * kTicksPerQuarter;
    // Denominators above 1923 would give 0 ticks, and a bar of 0 ticks divides by zero.
    return std::max(1, ticks);
}

int Work::GetBarTicks(const std::shared_ptr<Beat>& beat) const {
    return ClampToInt(static_cast<int64_t>(GetTicksPerBeat(beat)) * Numerator(beat));
}

int Work::GetBeatIndex(const std::shared_ptr<Beat>& beat) const {
    const auto it = std::find(beats_.cbegin(), beats_.cend(), beat);
    return it == beats_.cend() ? -1 : static_cast<int>(std::distance(beats_.cbegin(), it));
}

int64_t Work::BeatStartTickAt(int index) const {
    int64_t tick = 0;
    for (int i = 1; i <= index; ++i) {
        tick = AddClamped(tick, NextBeatTicks(i - 1));
    }
    return tick;
}

int64_t Work::NextBeatTicks(int index) const {
    // Below 2^32 bars times below 2^31 ticks: within int64.
    const int64_t bars = static_cast<int64_t>(beats_.at(index + 1)->pos()) - beats_.at(index)->pos();
    return bars * GetBarTicks(beats_.at(index));
}

int Work::GetBeatStartTick(const std::shared_ptr<Beat>& beat) const {
    const int index = GetBeatIndex(beat);
    return index <= 0 ? 0 : ClampToInt(BeatStartTickAt(index));
}

int Work::LastBeatStartingBy(int tick, int64_t* start_tick) const {
    // One pass from the first signature: the last one whose start is at or before the tick.
    // On a sorted list starts only grow, so this is where a walk down from the last one stops.
    int found = -1;
    int64_t start = 0;
    for (int i = 0; i < GetBeatCount(); ++i) {
        if (i > 0) {
            start = AddClamped(start, NextBeatTicks(i - 1));
        }
        if (start <= tick) {
            found = i;
            *start_tick = start;
        }
    }
    return found;
}

int Work::GetBarIndexByTick(int tick) const {
    int64_t start = 0;
    const int index = LastBeatStartingBy(tick, &start);
    if (index < 0) {
        return 0;
    }
    const std::shared_ptr<Beat>& beat = beats_.at(index);
    return ClampToInt((tick - start) / GetBarTicks(beat) + beat->pos());
}

int Work::GetBarStartTick(int bar) const {
    if (beats_.isEmpty()) {
        return ClampToInt(static_cast<int64_t>(bar) * GetBarTicks(nullptr));
    }
    int index = 0;
    for (int i = GetBeatCount() - 1; i >= 0; --i) {
        if (beats_.at(i)->pos() <= bar) {
            index = i;
            break;
        }
    }
    const std::shared_ptr<Beat>& beat = beats_.at(index);
    const int64_t bars = static_cast<int64_t>(bar) - beat->pos();
    return ClampToInt(AddClamped(BeatStartTickAt(index), bars * GetBarTicks(beat)));
}

std::shared_ptr<Beat> Work::GetBeatByTick(int tick) const {
    if (tick <= 0) {
        return GetBeat(0);
    }
    if (tick >= duration_) {
        return GetBeat(GetBeatCount() - 1);
    }
    int64_t start = 0;
    const int index = LastBeatStartingBy(tick, &start);
    return GetBeat(std::max(0, index));
}

std::shared_ptr<Tone> Work::GetToneByTick(int tick) const {
    const int bar = GetBarIndexByTick(tick);
    for (auto it = tones_.crbegin(); it != tones_.crend(); ++it) {
        if ((*it)->pos() <= bar) {
            return *it;
        }
    }
    return nullptr;
}

int Work::GetSnapTicks(const std::shared_ptr<Beat>& beat) const {
    const float ticks_per_beat = static_cast<float>(GetTicksPerBeat(beat));
    // A grid of 0 cells would divide by zero in the triplet step; one cell per whole note is the coarsest.
    const float cells_per_beat =
        static_cast<float>(std::max(1, piano_cells_)) / static_cast<float>(Denominator(beat));
    const float step = is_triplets_ ? ticks_per_beat / cells_per_beat * 2.0f / 3.0f
                                    : ticks_per_beat / std::max(1.0f, cells_per_beat);
    // Callers divide by the step.
    return std::max(1, static_cast<int>(step));
}

}  // namespace zerlin
