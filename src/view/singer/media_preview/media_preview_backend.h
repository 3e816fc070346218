#pragma once
#include <QObject>

#include <functional>

#include "view/singer/preview_backend.h"

class QAudioOutput;
class QMediaPlayer;

namespace zerlin {

/// QMediaPlayer on the default output device. The output is made on the global thread pool
/// (the device list can take long to come up) and handed to the GUI thread by a queued call,
/// so building a panel never waits for the audio back end; until then the player is silent.
class Q_DECL_EXPORT MediaPreviewBackend final : public PreviewBackend {
public:
    /// Builds its output on the default device.
    explicit MediaPreviewBackend(Events events);
    /// `make_output` runs on the pool and builds the output (tests follow what becomes of it).
    MediaPreviewBackend(Events events, std::function<QAudioOutput*()> make_output);
    ~MediaPreviewBackend() override;

    void SetSource(const QUrl& source) override;
    void Play() override;
    void Stop() override;
    qint64 Duration() const override;
    void SetPosition(qint64 ms) override;

    QMediaPlayer* player() const { return player_; }
    /// Null until the pool has made it.
    QAudioOutput* audio_output() const;

private:
    QMediaPlayer* player_;
};

}  // namespace zerlin

extern "C" Q_DECL_EXPORT zerlin::PreviewBackend* zerlin_make_media_preview_backend(
    zerlin::PreviewBackend::Events events);
