#pragma once
// For Qt programs only (the engine library itself has no Qt): JUCE's message queue carries the
// device-change notices and the graph's release of old render sequences, and no JUCE loop runs
// inside a Qt event loop. One pump, made on the GUI thread after the engine, keeps it moving.
#include <QObject>
#include <QTimer>

#include "audio/sdk/audio_sdk.h"

namespace audio {

class QtMessagePump : public QObject {
public:
    static constexpr int kIntervalMs = 10;

    explicit QtMessagePump(QObject* parent = nullptr) : QObject(parent) {
        connect(&timer_, &QTimer::timeout, this, [] { sdk::dispatchMessages(); });
        timer_.start(kIntervalMs);
    }

private:
    QTimer timer_;
};

}  // namespace audio
