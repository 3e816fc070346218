/*
 * Implements the track side of a work: editing the track list, looking up tracks and patterns, and
 * deriving mute state and time ranges from them. Track edits go through index and null checks, and
 * lookups compare object addresses. Pattern queries cast each track to PatternTrack and skip those
 * that are not one. The two time queries add up positions in ticks, clamped to int, and convert to
 * seconds last, so they depend on up-to-date tempo times.
 */
#include "works/bean/work.h"

#include <QDebug>
#include <QDir>

#include <glog/logging.h>

#include <algorithm>
#include <limits>

#include "works/bean/pattern.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/tick_math.h"
#include "works/bean/track.h"

namespace zerlin {

namespace {

bool IsSingTrack(const std::shared_ptr<Track>& track) { return track->type() == Track::kTypeSing; }

// The message is logged with the index appended. Callers pass the count as the exclusive upper
// bound, so an empty list rejects every index.
bool IsValidTrackIndex(int index, int count, const char* message) {
    if (index >= 0 && index < count) {
        return true;
    }
    qDebug().noquote().nospace() << message << index;
    return false;
}

}  // namespace

Work::Work() = default;

void Work::set_project_file_path(QString path) { project_file_path_ = QDir::toNativeSeparators(path); }

// ==== Tracks

void Work::AddTrack(const std::shared_ptr<Track>& track) {
    // Other members dereference the list's entries without a null check, so null must not get in.
    if (!track) {
        LOG(ERROR) << "Add track: null track refused";
        return;
    }
    tracks_.append(track);
}

void Work::InsertTrack(int index, const std::shared_ptr<Track>& track) {
    if (!track) {
        LOG(ERROR) << "Insert track: null track refused";
        return;
    }
    // Inserting at the end is allowed, hence count + 1.
    if (IsValidTrackIndex(index, GetTrackCount() + 1, "insert track invalid index: ")) {
        tracks_.insert(index, track);
    }
}

std::shared_ptr<Track> Work::TakeTrack(int index) {
    if (!IsValidTrackIndex(index, GetTrackCount(), "take track invalid index: ")) {
        return nullptr;
    }
    return tracks_.takeAt(index);
}

// Compares pointers and removes the first match only; a track added twice stays in the list once.
bool Work::RemoveTrack(const std::shared_ptr<Track>& track) { return tracks_.removeOne(track); }

std::shared_ptr<Track> Work::GetTrack(int index) const {
    return IsValidTrackIndex(index, GetTrackCount(), "get track invalid index: ") ? tracks_.at(index) : nullptr;
}

int Work::GetTrackCount() const { return static_cast<int>(tracks_.size()); }

// Gives -1 when the track is not in the list.
int Work::GetTrackIndex(const std::shared_ptr<Track>& track) const {
    return static_cast<int>(tracks_.indexOf(track));
}

std::shared_ptr<Track> Work::FindTrack(const Track* track) const {
    if (tracks_.isEmpty()) {
        LOG(INFO) << "Track list is empty " << track;
        return nullptr;
    }
    // The address is only compared, never dereferenced, so a pointer to a track that is already
    // gone is harmless here.
    const auto it = std::find_if(tracks_.cbegin(), tracks_.cend(),
                                 [track](const std::shared_ptr<Track>& t) { return t.get() == track; });
    if (it == tracks_.cend()) {
        LOG(ERROR) << "Can not found track " << track;
        return nullptr;
    }
    return *it;
}

std::shared_ptr<Pattern> Work::FindPattern(const PatternID& id) const {
    // The result is null both when the track is not in the work and when it is not a PatternTrack.
    const auto track = std::dynamic_pointer_cast<PatternTrack>(FindTrack(id.track()));
    if (!track) {
        LOG(ERROR) << "Cannot found track " << id.track();
        return nullptr;
    }
    return track->FindPattern(id.pattern_ptr_id());
}

QList<std::shared_ptr<Track>> Work::GetSingTracks() const {
    QList<std::shared_ptr<Track>> result;
    std::copy_if(tracks_.cbegin(), tracks_.cend(), std::back_inserter(result), IsSingTrack);
    return result;
}

QList<std::shared_ptr<Pattern>> Work::GetAllSingPatterns() const {
    QList<std::shared_ptr<Pattern>> result;
    for (const auto& track : tracks_) {
        const auto patterns = std::dynamic_pointer_cast<PatternTrack>(track);
        // Being a PatternTrack is not enough, since audio tracks can hold patterns too; the type
        // check keeps those out.
        if (patterns && IsSingTrack(track)) {
            for (int i = 0; i < patterns->GetPatternCount(); ++i) {
                result.append(patterns->GetPattern(i));
            }
        }
    }
    return result;
}

QList<PatternID> Work::GetAllPatternIds() const {
    QList<PatternID> result;
    for (const auto& track : tracks_) {
        if (const auto patterns = std::dynamic_pointer_cast<PatternTrack>(track)) {
            for (int i = 0; i < patterns->GetPatternCount(); ++i) {
                result.append(patterns->GetPattern(i)->pattern_id());
            }
        }
    }
    return result;
}

bool Work::IsTrackSilenced(const std::shared_ptr<Track>& track) const {
    // Solo is tested before mute, so a track with both set stays audible. It also means that a
    // solo found below belongs to another track.
    if (!track || track->solo()) {
        return false;
    }
    if (track->mute()) {
        return true;
    }
    return std::any_of(tracks_.cbegin(), tracks_.cend(),
                       [](const std::shared_ptr<Track>& t) { return t->solo(); });
}

std::pair<double, double> Work::GetPatternTimeRange() const {
    // Starting from the largest double lets the first pattern set the minimum.
    double start = std::numeric_limits<double>::max();
    double end = 0.0;
    for (const auto& track : tracks_) {
        const auto patterns = std::dynamic_pointer_cast<PatternTrack>(track);
        if (!patterns) {
            continue;
        }
        for (int i = 0; i < patterns->GetPatternCount(); ++i) {
            const auto pattern = patterns->GetPattern(i);
            // With real_pos 1920, play_pos 480 and play_dur 960, the played part runs from tick
            // 2400 to 3360, which is 2.5 s to 3.5 s at a steady 120 bpm.
            const int play_start = AddTicks(pattern->real_pos(), pattern->play_pos());
            start = std::min(start, TickToSecond(play_start));
            end = std::max(end, TickToSecond(AddTicks(play_start, pattern->play_dur())));
        }
    }
    return {start, end};
}

double Work::GetSongEndSeconds() const {
    // -1 marks that no note end has been found yet.
    int last_end = -1;
    for (const auto& pattern : GetAllSingPatterns()) {
        const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern);
        if (!sing || sing->GetNoteCount() == 0) {
            continue;
        }
        // Only the last note of the list counts; the editors keep notes sorted by start.
        const auto& note = sing->GetNote(sing->GetNoteCount() - 1);
        // Note positions count from the pattern's real_pos: a pattern at 960 whose last note
        // starts at 480 and is 240 wide ends at tick 1680.
        last_end = std::max(last_end, AddTicks(sing->real_pos(), note->start_pos(), note->width_pos()));
    }
    constexpr int kQuarterNoteTicks = 480;
    // The quarter note is added in ticks, so its length in seconds follows the tempo there; an end
    // at 1680 converts tick 2160. The duration is used without this addition.
    return last_end != -1 ? TickToSecond(AddTicks(last_end, kQuarterNoteTicks)) : TickToSecond(duration_);
}

}  // namespace zerlin
