#pragma once
#include <QString>

namespace zerlin {

/// A lane of the arrangement with its mixer settings, name and colour. Created with
/// std::make_shared of a concrete class and shared between the work, editors, the audio bridge
/// and the rendering pipeline. Edited on the GUI thread (or built on the loading thread before
/// the work is handed over); other threads only read it.
class Track {
public:
    static constexpr int kTypeAudio = 0;
    static constexpr int kTypeSing = 1;

    virtual ~Track() = default;
    // Patterns point back at their track; a copy would leave them pointing at the original.
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    /// 1 for a singing track, 0 for an audio track.
    virtual int type() const = 0;

    /// Id of the track's chain in the audio engine; -1 until the audio bridge adds the track.
    int engine_track_id() const { return engine_track_id_; }
    void set_engine_track_id(int id) { engine_track_id_ = id; }
    /// Decibels; the engine gets 10^(volume / 20).
    float volume() const { return volume_; }
    void set_volume(float db) { volume_ = db; }
    float pan() const { return pan_; }
    void set_pan(float pan) { pan_ = pan; }
    bool mute() const { return mute_; }
    void set_mute(bool mute) { mute_ = mute; }
    QString name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }
    bool solo() const { return solo_; }
    void set_solo(bool solo) { solo_ = solo; }
    /// "#RRGGBB".
    QString color() const { return color_; }
    void set_color(const QString& color) { color_ = color; }

protected:
    Track() = default;

private:
    int engine_track_id_ = -1;
    float volume_ = 0.7f;
    float pan_ = 0;
    bool mute_ = false;
    QString name_;
    bool solo_ = false;
    QString color_;
};

}  // namespace zerlin
