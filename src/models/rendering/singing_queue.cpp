/*
 * Turns a document's change notices into a set of singing patterns waiting to be rendered again,
 * keyed by address, with a weak pointer to tell a live pattern from a gone one. Marking gives an
 * entry a fresh edit number and clears its split flag. A round reads that number with EditOf and
 * reports it to NoteSplit, which counts it only if no newer mark came in between. Take removes an
 * entry and GiveBack marks it again. One mutex guards the entries and the counter, another the
 * connection.
 */
#include "models/rendering/singing_queue.h"

#include "document/document.h"
#include "document/model_notice.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

SingingQueue::SingingQueue(QObject* parent) : QObject(parent) {}

SingingQueue::SingingQueue(Document& document, QObject* parent) : QObject(parent) { Follow(&document); }

SingingQueue::~SingingQueue() { disconnect(listener_); }

void SingingQueue::Follow(Document* document) {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    // Dropped before the null check, so following null stops listening. Patterns already waiting
    // stay queued; changing the document does not clear them.
    disconnect(listener_);
    listener_ = {};
    if (document == nullptr) {
        return;
    }
    // Direct: the queue is current on the thread that told the change, before Changed goes out,
    // whichever thread happened to make the queue. The connection dies with the document, so the
    // document is alive whenever it is called.
    listener_ = connect(document, &Document::Applying, this,
                        [this, document](const ModelNotice& notice) { Apply(*document, notice); },
                        Qt::DirectConnection);
}

void SingingQueue::Apply(const Document& document, const ModelNotice& notice) {
    using What = ModelNotice::What;
    const auto whole_work = [this, &document] {
        if (const auto work = document.work()) {
            MarkWork(*work);
        }
    };
    switch (notice.what) {
        case What::kNotesEditing:
        case What::kNoteAdded:
        case What::kNoteRemoved:
        case What::kNoteChanged:
        case What::kNotesSettled:
        case What::kCurvesChanged:
        case What::kPatternAdded:
        case What::kPatternMoved:
        // The notice may carry no pattern: MarkLocked skips null and anything that is not a
        // singing pattern.
        case What::kPatternSpanChanged: Mark(notice.pattern); break;
        case What::kTrackAdded:
        case What::kTrackSingerChanged:
            if (notice.track) {
                MarkTrack(*notice.track);
            }
            break;
        // The track area lays every pattern out anew after a move.
        case What::kTrackMoved:
        case What::kTempoChanged:
        case What::kWorkLoaded:
        case What::kSampleRateChanged: whole_work(); break;
        case What::kKeyChanged:
            // Rap type 1 is the one mode that sings at the tonic.
            if (const auto work = document.work()) {
                MarkRapPatterns(*work);
            }
            break;
        case What::kEditedOffHistory:
            // Naming nothing, it may have changed anything: what did not change comes from the
            // cache without a service call.
            if (notice.pattern) {
                Mark(notice.pattern);
            } else if (notice.track) {
                MarkTrack(*notice.track);
            } else {
                whole_work();
            }
            break;
        case What::kWorkLeaving: Clear(); break;
        default: break;
    }
}

// The caller holds mutex_, which is not recursive, so the bulk markers lock once and call this in
// a loop instead of calling Mark.
void SingingQueue::MarkLocked(const std::shared_ptr<Pattern>& pattern) {
    if (pattern && pattern->type() == Pattern::kTypeSing) {
        // A run of note notices marks one pattern thousands of times: a live entry keeps its place.
        const auto [it, added] = waiting_.try_emplace(pattern.get(), Entry{pattern});
        if (!added && it->second.pattern.expired()) {
            it->second.pattern = pattern;  // a pattern gone from this address, not this one
        }
        // Incremented before use, so the first number is 1 and 0 stays free to mean "not waiting".
        // Each mark gets a new number, even for a pattern that already waits.
        it->second.edit = ++edits_;
        it->second.split = false;
    }
}

void SingingQueue::Mark(const std::shared_ptr<Pattern>& pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    MarkLocked(pattern);
}

void SingingQueue::MarkTrack(const Track& track) {
    const auto* patterns = dynamic_cast<const PatternTrack*>(&track);
    if (patterns == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < patterns->GetPatternCount(); ++i) {
        MarkLocked(patterns->GetPattern(i));
    }
}

void SingingQueue::MarkWork(const Work& work) {
    // Collected before locking, so mutex_ is held only while marking and not while the work is
    // walked.
    const QList<std::shared_ptr<Pattern>> patterns = work.GetAllSingPatterns();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pattern : patterns) {
        MarkLocked(pattern);
    }
}

void SingingQueue::MarkRapPatterns(const Work& work) {
    const QList<std::shared_ptr<Pattern>> patterns = work.GetAllSingPatterns();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pattern : patterns) {
        const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern);
        if (sing && sing->rap_type() == 1) {
            MarkLocked(pattern);
        }
    }
}

bool SingingQueue::Waits(const Pattern& pattern) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(&pattern);
    // Finding the address is not enough: the entry of a destroyed pattern stays in the map until
    // it is taken, cleared or marked over, and must not count for a new pattern at that address.
    return it != waiting_.end() && !it->second.pattern.expired();
}

bool SingingQueue::WaitsUnsplit(const Pattern& pattern) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(&pattern);
    return it != waiting_.end() && !it->second.pattern.expired() && !it->second.split;
}

quint64 SingingQueue::EditOf(const Pattern& pattern) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(&pattern);
    return it != waiting_.end() && !it->second.pattern.expired() ? it->second.edit : 0;
}

void SingingQueue::NoteSplit(const Pattern& pattern, quint64 edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(&pattern);
    // If a round split edit 5 and a mark then made it 6, the report for 5 is ignored and the
    // pattern stays unsplit. An edit of 0 comes from a pattern that was not waiting.
    if (it != waiting_.end() && edit != 0 && it->second.edit == edit) {
        it->second.split = true;
    }
}

bool SingingQueue::Take(const Pattern& pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(&pattern);
    if (it == waiting_.end()) {
        return false;
    }
    // Read before the erase, which invalidates the iterator. An expired entry is removed as well
    // but reported as not waiting.
    const bool live = !it->second.pattern.expired();
    waiting_.erase(it);
    return live;
}

void SingingQueue::GiveBack(const QList<std::shared_ptr<Pattern>>& taken) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pattern : taken) {
        // Goes through the normal marking, so a returned pattern gets a new edit number and counts
        // as unsplit again.
        MarkLocked(pattern);
    }
}

void SingingQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The edit counter is not reset, so a number read before the clear cannot match an entry made
    // after it.
    waiting_.clear();
}

}  // namespace zerlin
