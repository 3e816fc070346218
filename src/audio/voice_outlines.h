#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVector>

#include "util/singleton.h"

namespace zerlin {

class SingPattern;
class WorkRenderingResponseEvent;

/// The loudness of one rendered fragment: the largest absolute sample of each step from its start.
/// Seconds from the pattern's start.
struct VoiceOutline {
    qint64 id = -1;
    double start_seconds = 0.0;
    double end_seconds = 0.0;
    double step_seconds = 0.0;
    QVector<float> peaks;

    /// The largest peak over [from, to); 0 where the fragment has nothing.
    float PeakOver(double from_seconds, double to_seconds) const;
};

/// The singing the audio engine holds for each pattern, as loudness outlines to draw under the
/// notes. Read from the engine on the worker pool (WorkerPool()), each fragment once, and kept until the engine
/// drops it; a pattern is read again after its rendering changed. Process-wide; GUI thread only.
class VoiceOutlines final : public QObject {
    Q_OBJECT
public:
    static constexpr double kStepSeconds = 0.005;

    explicit VoiceOutlines(QObject* parent = nullptr);
    ~VoiceOutlines() override;

    static VoiceOutlines* GetInstance() { return Singleton<VoiceOutlines>::GetInstance(); }

    /// What is known of the pattern's fragments now, by start. When its rendering changed since
    /// the last read, the engine is read again in the background and SnChanged follows.
    QList<VoiceOutline> OutlinesOf(const SingPattern& pattern);

signals:
    /// Some pattern's outlines were read anew.
    void SnChanged();

private:
    using Key = QPair<int, qint64>;  // engine track id, engine pattern id
    struct Entry {
        QList<VoiceOutline> outlines;
        bool stale = true;
        bool reading = false;
    };

    void OnReply(const WorkRenderingResponseEvent& reply);
    void Read(const Key& key);

    QHash<Key, Entry> entries_;
};

}  // namespace zerlin
