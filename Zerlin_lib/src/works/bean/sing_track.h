#pragma once
#include <QString>

#include "works/bean/pattern_track.h"

namespace zerlin {

/// A track of singing patterns, all sung by its singer; carries the reverb preset and the rap
/// switch. Threads as for Track.
class SingTrack : public PatternTrack {
public:
    /// Empty singer; for loaders that set every field afterwards.
    SingTrack() = default;
    SingTrack(const QString& color, const QString& singer_id);

    int type() const override { return kTypeSing; }

    QString singer_id() const { return singer_id_; }
    /// Also hands the singer to every pattern.
    void SetSinger(const QString& singer_id);

    bool is_reverb_open() const { return is_reverb_open_; }
    void set_is_reverb_open(bool open) { is_reverb_open_ = open; }
    /// Index of the reverb preset.
    int reverb_type() const { return reverb_type_; }
    void set_reverb_type(int type) { reverb_type_ = type; }
    float reverb_db() const { return reverb_db_; }
    void set_reverb_db(float db) { reverb_db_ = db; }
    bool is_rap_track() const { return is_rap_track_; }
    void set_is_rap_track(bool rap) { is_rap_track_ = rap; }

private:
    QString singer_id_;
    bool is_reverb_open_ = false;
    int reverb_type_ = 0;
    float reverb_db_ = -18.0f;
    bool is_rap_track_ = false;
};

}  // namespace zerlin
