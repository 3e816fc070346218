#include "common/first_frame_waiter.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace zerlin {

FirstFrameWaiter::FirstFrameWaiter(std::function<void()> callback, std::chrono::milliseconds longest,
                                   QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher == nullptr) {
        // No event loop on this thread: nothing could ever come round to call back.
        QTimer::singleShot(0, this, &FirstFrameWaiter::Fire);
        return;
    }
    // Checked between two rounds of events: a window's exposure and its first paint are handled
    // as one event, so an exposed window has been drawn by then. A loop that waits for events
    // announces the round with aboutToBlock, one that only polls (as tests do) with awake.
    const auto check = [this] {
        if (FirstFrameShown()) {
            Fire();
        }
    };
    waiting_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, check);
    polling_ = connect(dispatcher, &QAbstractEventDispatcher::awake, this, check);
    QTimer::singleShot(longest, this, &FirstFrameWaiter::Fire);
}

bool FirstFrameWaiter::FirstFrameShown() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return true;
    }
    const auto windows = QGuiApplication::topLevelWindows();
    return std::none_of(windows.cbegin(), windows.cend(),
                        [](const QWindow* window) { return window->isVisible() && !window->isExposed(); });
}

void FirstFrameWaiter::Fire() {
    if (!callback_) {
        return;
    }
    disconnect(waiting_);
    disconnect(polling_);
    auto callback = std::exchange(callback_, nullptr);
    deleteLater();
    callback();
}

}  // namespace zerlin
