#pragma once
#include <QtGlobal>

#include <ostream>

namespace zerlin {

class PatternTrack;

/// Identity of a pattern: its object address, its owning track and its ids in the audio
/// engine. A value type, copied freely; keys the work's per-pattern stores and the rendering
/// maps, which find a pattern by `pattern_ptr_id` alone (see operator<).
class PatternID {
public:
    PatternID() = default;
    /// For code that holds only the address (request parameters, selections).
    explicit PatternID(qint64 pattern_ptr_id);

    qint64 pattern_ptr_id() const { return pattern_ptr_id_; }
    void set_pattern_ptr_id(qint64 id) { pattern_ptr_id_ = id; }
    /// The owning track; not owned, null until the pattern is added to a track.
    PatternTrack* track() const { return track_; }
    void set_track(PatternTrack* track) { track_ = track; }
    // -1 until the audio bridge adds the pattern to the engine.
    int engine_track_id() const { return engine_track_id_; }
    void set_engine_track_id(int id) { engine_track_id_ = id; }
    qint64 engine_pattern_id() const { return engine_pattern_id_; }
    void set_engine_pattern_id(qint64 id) { engine_pattern_id_ = id; }

    /// Address, track and engine pattern id agree; the engine track id is not compared.
    bool operator==(const PatternID& other) const;
    /// By `pattern_ptr_id` alone, so a key built from the address finds the pattern.
    bool operator<(const PatternID& other) const { return pattern_ptr_id_ < other.pattern_ptr_id_; }

private:
    qint64 pattern_ptr_id_ = 0;
    PatternTrack* track_ = nullptr;
    int engine_track_id_ = -1;
    qint64 engine_pattern_id_ = -1;
};

/// Log form: track pointer, address, then the two engine ids.
std::ostream& operator<<(std::ostream& out, const PatternID& id);

}  // namespace zerlin
