/*
 * Serves loudness outlines of rendered singing from a cache, entries_, that background reads of
 * the audio engine fill. OutlinesOf answers at once with what the entry holds and, when that is
 * stale, has Read start a task on the worker pool. The task's result comes back through a future
 * watcher, is merged into the entry, and SnChanged tells the views to ask again. Rendering replies
 * only mark entries stale or clear them, so a pattern nobody asks for costs no read.
 */
#include "audio/voice_outlines.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sdk/audio_sdk.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/sing_pattern.h"
#include "util/worker_pool.h"

namespace zerlin {

// Turns the times into step indexes and takes the largest peak from the first step to the last,
// both included. With start 1.0 and step 0.005, asking for 1.012 to 1.021 gives steps 2 and 4, so
// peaks 2, 3 and 4 are compared.
float VoiceOutline::PeakOver(double from_seconds, double to_seconds) const {
    if (step_seconds <= 0.0 || peaks.isEmpty() || to_seconds <= start_seconds || from_seconds >= end_seconds) {
        return 0.0F;
    }
    const auto last = peaks.size() - 1;
    const auto first_step = static_cast<qsizetype>(std::floor((from_seconds - start_seconds) / step_seconds));
    const auto last_step = static_cast<qsizetype>(std::floor((to_seconds - start_seconds) / step_seconds));
    // A start before the fragment gives a negative step and is raised to 0. The upper index is
    // clamped to no less than the lower one, so max_element gets at least one value to point at.
    const qsizetype from = std::clamp<qsizetype>(first_step, 0, last);
    const qsizetype to = std::clamp<qsizetype>(last_step, from, last);
    return *std::max_element(peaks.cbegin() + from, peaks.cbegin() + to + 1);
}

VoiceOutlines::VoiceOutlines(QObject* parent) : QObject(parent) {
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
            &VoiceOutlines::OnReply);
}

VoiceOutlines::~VoiceOutlines() = default;

void VoiceOutlines::OnReply(const WorkRenderingResponseEvent& reply) {
    switch (reply.type()) {
        case WorkRenderingResponseEvent::kSingingFragmentDone: {
            const PatternID& id = reply.pattern_id();
            // Uses find and not operator[], so a reply adds no entry for a pattern that was not
            // asked for; a new entry starts out stale anyway.
            const auto it = entries_.find(Key(id.engine_track_id(), id.engine_pattern_id()));
            if (it != entries_.end()) {
                it->stale = true;
            }
            break;
        }
        case WorkRenderingResponseEvent::kHandled:
            // The handler adds cached fragments and removes outdated ones without a reply of their own.
            for (Entry& entry : entries_) {
                entry.stale = true;
            }
            break;
        case WorkRenderingResponseEvent::kReleased:
            // The engine's fragments are gone, and its pattern ids change with the next work.
            entries_.clear();
            break;
        default:
            return;
    }
}

QList<VoiceOutline> VoiceOutlines::OutlinesOf(const SingPattern& pattern) {
    const PatternID& id = pattern.pattern_id();
    // A negative id returns before the lookup below, which would otherwise insert an entry for it.
    if (id.engine_track_id() < 0 || id.engine_pattern_id() < 0) {
        return {};
    }
    const Key key(id.engine_track_id(), id.engine_pattern_id());
    // The first call for a pattern inserts an empty, stale entry, so it starts a read and returns
    // an empty list; the outlines come with a later call.
    Entry& entry = entries_[key];
    if (entry.stale && !entry.reading) {
        Read(key);
    }
    return entry.outlines;
}

void VoiceOutlines::Read(const Key& key) {
    Entry& entry = entries_[key];
    // Cleared before the engine is read, not after: a reply that arrives during the read sets it
    // again, and the finish handler then starts another read.
    entry.stale = false;
    entry.reading = true;
    // Fragments whose ids are sent along may come back without peaks, which are then taken from
    // the old outlines.
    std::vector<int64_t> known;
    for (const VoiceOutline& outline : entry.outlines) {
        known.push_back(outline.id);
    }
    auto* watcher = new QFutureWatcher<std::vector<audio::sdk::FragmentOutline>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        std::vector<audio::sdk::FragmentOutline> read = watcher->result();
        watcher->deleteLater();
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            return;  // a release came first
        }
        QList<VoiceOutline> outlines;
        for (audio::sdk::FragmentOutline& fragment : read) {
            VoiceOutline outline;
            outline.id = fragment.id;
            outline.start_seconds = fragment.startSeconds;
            outline.end_seconds = fragment.endSeconds;
            outline.step_seconds = fragment.stepSeconds;
            if (fragment.peaks.empty()) {
                // Known before: its samples never change while the engine holds it.
                for (const VoiceOutline& old : it->outlines) {
                    if (old.id == fragment.id) {
                        outline.peaks = old.peaks;
                        break;
                    }
                }
            } else {
                outline.peaks = QVector<float>(fragment.peaks.begin(), fragment.peaks.end());
            }
            outlines.append(std::move(outline));
        }
        // Compares ids in order, not peaks: 5, 8 becoming 5, 9 counts as a change, while the same
        // ids read again emit nothing. The sizes are compared first because this form of
        // std::equal would run past the end of a shorter second list.
        const bool changed = outlines.size() != it->outlines.size() ||
                             !std::equal(outlines.cbegin(), outlines.cend(), it->outlines.cbegin(),
                                         [](const VoiceOutline& a, const VoiceOutline& b) { return a.id == b.id; });
        it->outlines = std::move(outlines);
        it->reading = false;
        if (changed) {
            emit SnChanged();
        }
        if (it->stale) {
            Read(key);
        }
    });
    // The task captures copies of the key and the ids and not this, so entries_ is touched on the
    // GUI thread alone. The future is set after the connect above, so the finished signal cannot
    // be missed.
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(), [key, known = std::move(known)] {
        return audio::sdk::getFragmentOutlines(key.first, key.second, kStepSeconds, known);
    }));
}

}  // namespace zerlin
