#pragma once
// A singing track of the legacy project model.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "works/project/nrbf/zl_i_track.h"
#include "works/project/nrbf/zl_note.h"

namespace QNrbf {

/// One point of an old user-drawn pitch line.
struct ZLPitchPoint {
    qint32 tick = 0;
    qint32 value = 0;  // pitch × 100 in the old scale
};

/// An old singing track (kind 0). Owned by the model's track list. Any thread, one at a time.
class ZLSingingTrack final : public ZLITrack {
public:
    int Kind() const override { return 0; }

    double volume = 0.0;
    double pan = 0.0;
    QString name;
    bool mute = false;
    bool solo = false;
    QList<ZLNote> notes;
    std::unique_ptr<QList<ZLPitchPoint>> user_pitch_line;  // null when the track has none
};

}  // namespace QNrbf
