#pragma once
// The legacy project model that QNrbfStream fills.
#include <QList>
#include <QSharedPointer>
#include <QtGlobal>

#include "works/project/nrbf/zl_i_track.h"

namespace QNrbf {

/// A tempo record of an old project.
struct ZLTempo {
    qint32 pos = 0;    // ticks
    qint32 tempo = 0;  // BPM × 100
};

/// A time-signature record of an old project.
struct ZLBeat {
    qint32 bar_index = 0;
    qint32 numerator = 0;
    qint32 denominator = 0;
};

/// A whole old project as decoded from its stream. Owned by the caller that reads it.
/// Any thread, one at a time.
class ZLAppModel {
public:
    ZLAppModel();
    ~ZLAppModel();
    ZLAppModel(const ZLAppModel&) = delete;
    ZLAppModel& operator=(const ZLAppModel&) = delete;
    ZLAppModel(ZLAppModel&&) noexcept;
    ZLAppModel& operator=(ZLAppModel&&) noexcept;

    QList<ZLTempo> tempos;
    QList<ZLBeat> beats;
    QList<QSharedPointer<ZLITrack>> tracks;  // an entry may be null
};

}  // namespace QNrbf
