#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

#include "util/singleton.h"

namespace zerlin {

/// The rotating palette new singing tracks take their colour from: one counter per key, living
/// as long as the process. Process-wide; any thread may call it (the counters are locked, since
/// an import on a pool thread and the GUI may both create tracks).
class TrackColorPalette {
public:
    static TrackColorPalette* GetInstance() { return Singleton<TrackColorPalette>::GetInstance(); }

    /// Advances the key's counter (0..29, then 0 again) and returns its colour.
    QString NextColor(int key);
    /// The colour of the key's current counter, without advancing it.
    QString GetColor(int key);
    /// Both lists of 15 colours, for the colour menu.
    QStringList GetColorList(bool second) const;

private:
    friend class Singleton<TrackColorPalette>;
    TrackColorPalette() = default;

    QString ColorLocked(int key);

    std::mutex mutex_;
    QMap<int, int> counters_;
};

}  // namespace zerlin
