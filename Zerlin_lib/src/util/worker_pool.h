#pragma once
// The pool the editor's own background jobs run on.
#include <QThreadPool>

namespace zerlin {

/// Qt's raster painting splits large fills across QThreadPool::globalInstance() and waits for
/// them on the GUI thread, so a long job of ours there would stall a repaint until a thread of
/// that pool is free. Our jobs run here instead and leave that pool to the painting.
/// Created on first use; any thread.
QThreadPool* WorkerPool();

/// Waits until both pools are idle, at most `msecs` in all (−1: no limit); false on a time-out.
bool WaitForPools(int msecs = -1);

}  // namespace zerlin
