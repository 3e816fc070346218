#pragma once
#include <QColor>
#include <QObject>

#include <functional>

namespace zerlin {

class SingPattern;
class Work;

/// How far the singing of a stretch of a pattern has come, as the editors mark it: ready to play
/// (or silent), still waiting for rendering, or waiting for a rendering that failed.
enum class RenderMark { kNone, kReady, kWaiting, kFailed };

/// White, black and red, in the opacity the mark is drawn with.
QColor RenderMarkColor(RenderMark mark);
double RenderMarkOpacity(RenderMark mark);

/// The mark of the stretch holding `tick` (pattern-relative) in the pattern's segment map;
/// kNone when the map is empty or holds no stretch there.
RenderMark RenderMarkAt(const Work& work, const SingPattern& pattern, int tick, bool failed);

/// Follows the rendering replies for an editor: whether the last rendering failed (its waiting
/// stretches will not come until the next request), and a call whenever the marks may have
/// changed, so the editor repaints. GUI thread only.
class RenderFailureWatch final : public QObject {
    Q_OBJECT
public:
    RenderFailureWatch(QObject* parent, std::function<void()> changed);

    bool failed() const { return failed_; }

private:
    bool failed_ = false;
    std::function<void()> changed_;
};

}  // namespace zerlin
