#pragma once
#include <QString>

#include <atomic>

#include "works/bean/pattern_id.h"

namespace zerlin {

class PatternTrack;

/// A clip placed on a track: a stretch of the timeline in ticks. Created with std::make_shared
/// of a concrete class and shared between the work, editors, the audio bridge and the rendering
/// pipeline. The GUI thread edits it; the rendering thread reads it. The range flag is atomic:
/// the work clears it on another thread than the one that raised it.
class Pattern {
public:
    static constexpr int kTypeAudio = 0;
    static constexpr int kTypeSing = 1;

    /// Ticks: `real_pos` from the work's start, `play_pos` from `real_pos`.
    Pattern(const QString& name, int real_pos, int real_dur, int play_pos, int play_dur);
    virtual ~Pattern() = default;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    /// 1 for a singing pattern, 0 for an audio pattern.
    virtual int type() const = 0;

    int real_pos() const { return real_pos_; }
    /// Raises `is_range_changed`.
    void set_real_pos(int ticks);
    int real_dur() const { return real_dur_; }
    /// Raises `is_range_changed`; a singing pattern also resizes its curves.
    virtual void set_real_dur(int ticks);
    int play_pos() const { return play_pos_; }
    void set_play_pos(int ticks) { play_pos_ = ticks; }
    int play_dur() const { return play_dur_; }
    void set_play_dur(int ticks) { play_dur_ = ticks; }

    // Position or length changed since the work last fitted its per-pattern stores.
    bool is_range_changed() const { return is_range_changed_.load(); }
    void set_is_range_changed(bool changed) { is_range_changed_.store(changed); }

    QString name() const { return name_; }
    /// The name, or "未命名" when it is empty.
    const QString& GetName() const;
    void set_name(const QString& name) { name_ = name; }
    bool is_mute() const { return is_mute_; }
    void set_is_mute(bool mute) { is_mute_ = mute; }

    PatternID& pattern_id() { return pattern_id_; }
    const PatternID& pattern_id() const { return pattern_id_; }
    /// The owning track (not owned); null until the pattern is added to one.
    PatternTrack* owner() const { return pattern_id_.track(); }

private:
    int real_pos_;
    int real_dur_;
    int play_pos_;
    int play_dur_;
    std::atomic<bool> is_range_changed_{true};
    QString name_;
    bool is_mute_ = false;
    PatternID pattern_id_;
};

}  // namespace zerlin
