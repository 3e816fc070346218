#pragma once
#include <QColor>
#include <QList>
#include <QString>

#include "audio/render_progress.h"

class QPainter;

namespace zerlin {

class SingPattern;
class Work;
struct VoiceOutline;

/// The colour of a rendering state's mark, the same in every editor and the status legend:
/// green rendered, amber being rendered, grey waiting, red failed.
QColor RenderStateColor(RenderProgress::State state);
/// What a hover over a stretch in that state says, e.g. "合成失败：无法连接合成服务".
QString RenderStateTip(RenderProgress::State state, const QString& reason);

/// Where a pattern's rendered voice is drawn: the x of the pattern's tick 0, the pixels per tick,
/// and the band it fills, mirrored around `centre_y`.
struct VoiceOutlineGeometry {
    double origin_x = 0.0;
    double pixels_per_tick = 1.0;
    double centre_y = 0.0;
    double half_height = 0.0;
};

/// Draws the pattern's rendered fragments as one filled loudness outline over x [from_x, to_x),
/// one column per pixel. Nothing where no fragment has audio.
void PaintVoiceOutline(QPainter* painter, const Work& work, const SingPattern& pattern,
                       const QList<VoiceOutline>& outlines, const VoiceOutlineGeometry& geometry, double from_x,
                       double to_x, const QColor& colour);

}  // namespace zerlin
