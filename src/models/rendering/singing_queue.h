#pragma once
#include <QList>
#include <QObject>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "util/singleton.h"

namespace zerlin {

class Document;
class Pattern;
class Track;
class Work;
struct ModelNotice;

/// The singing patterns to be split and sung again since a singing request last took them up.
/// Fed only by the model's notices, on Applying, so that it is current before any screen hears
/// of the change; read by the rendering handlers on the provider thread and by the progress views
/// on the GUI thread. Patterns are held weakly: one that is gone no longer waits, and a new one
/// made where it lay does not inherit its place. Process-wide; any thread.
class SingingQueue final : public QObject {
    Q_OBJECT
public:
    explicit SingingQueue(QObject* parent = nullptr);
    /// Hears `document`'s notices.
    explicit SingingQueue(Document& document, QObject* parent = nullptr);
    ~SingingQueue() override;

    static SingingQueue* GetInstance() { return Singleton<SingingQueue>::GetInstance(); }

    /// Hears the notices of `document` (null: of none) instead of those it heard so far. The
    /// process-wide queue is handed the works centre's document as the centre is first handed
    /// out. A pointer: the process-wide queue precedes that document and may outlive it (a centre
    /// made again); the connection goes with the document. Any thread.
    void Follow(Document* document);

    /// Audio patterns are not sung and never wait.
    void Mark(const std::shared_ptr<Pattern>& pattern);
    void MarkTrack(const Track& track);
    void MarkWork(const Work& work);

    bool Waits(const Pattern& pattern) const;
    /// Waits, and no round has split it since its last edit: its segment map still shows the
    /// split from before the edit.
    bool WaitsUnsplit(const Pattern& pattern) const;
    /// Which edit of a waiting pattern a round splits (0 when it does not wait); taken under the
    /// model lock with the split.
    quint64 EditOf(const Pattern& pattern) const;
    /// A round that leaves the pattern waiting (the parameter round) has rebuilt its segment map
    /// from the split of `edit`: unless it was edited since, the map is current.
    void NoteSplit(const Pattern& pattern, quint64 edit);
    /// Takes `pattern` off the queue; whether it waited.
    bool Take(const Pattern& pattern);
    /// Puts back what a round took and could not finish.
    void GiveBack(const QList<std::shared_ptr<Pattern>>& taken);
    void Clear();

private:
    /// How a notice changes what waits.
    void Apply(const Document& document, const ModelNotice& notice);
    void MarkLocked(const std::shared_ptr<Pattern>& pattern);
    void MarkRapPatterns(const Work& work);

    struct Entry {
        std::weak_ptr<Pattern> pattern;
        quint64 edit = 0;    // the last edit that marked it
        bool split = false;  // its segment map shows the split of that edit
    };

    mutable std::mutex mutex_;
    std::unordered_map<const Pattern*, Entry> waiting_;
    quint64 edits_ = 0;
    std::mutex listener_mutex_;
    QMetaObject::Connection listener_;
};

}  // namespace zerlin
