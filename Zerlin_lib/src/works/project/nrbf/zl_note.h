#pragma once
// One note of the legacy project model.
#include <QString>
#include <QtGlobal>

namespace QNrbf {

/// A note of an old singing track, as the legacy reader decodes it. Plain value; any thread.
class ZLNote {
public:
    ZLNote();
    ZLNote(const ZLNote& other);
    ZLNote(ZLNote&& other) noexcept;
    ZLNote& operator=(const ZLNote& other);
    ZLNote& operator=(ZLNote&& other) noexcept;
    ~ZLNote();

    qint32 start = 0;   // ticks
    qint32 length = 0;  // ticks
    qint32 key = 0;     // old numbering: 12 above the work's
    QString lyric;
    qint32 skip = 0;    // only notes with 0 are meant to be sung
};

}  // namespace QNrbf
