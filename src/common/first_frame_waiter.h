#pragma once
#include <QObject>

#include <chrono>
#include <functional>

namespace zerlin {

/// Calls back once, on its thread (the GUI thread), when the first frame is on screen: every
/// visible top-level window has been exposed, and so painted, and the event loop has come round
/// again. Start-up work that would slow that frame down (libraries loaded on another thread hold
/// the dynamic loader's lock, which every thread start and plug-in load of the GUI thread waits
/// for) goes behind it. A window the display never exposes holds the call back for at most
/// `longest`. Deleting the waiter, or its parent, before the call cancels it; after the call the
/// waiter deletes itself.
class FirstFrameWaiter final : public QObject {
public:
    FirstFrameWaiter(std::function<void()> callback, std::chrono::milliseconds longest, QObject* parent = nullptr);

    /// True when no visible top-level window is waiting for its first exposure.
    static bool FirstFrameShown();

private:
    void Fire();

    std::function<void()> callback_;
    QMetaObject::Connection waiting_;
    QMetaObject::Connection polling_;
};

}  // namespace zerlin
