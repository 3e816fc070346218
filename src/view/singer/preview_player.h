#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QAudioOutput;
class QMediaPlayer;

namespace zerlin {

/// The one sound a side panel previews at a time (a singer's sample, a material loop).
/// GUI thread only.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit PreviewPlayer(QObject* parent = nullptr) : QObject(parent) {}

    virtual void SetSource(const QUrl& source) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    /// Length of the current source in milliseconds; 0 while unknown.
    virtual qint64 Duration() const { return 0; }
    /// Seeks the current source, playing or not.
    virtual void SetPosition(qint64 /*ms*/) {}

signals:
    /// The current source played to its end.
    void EndOfMedia();
    /// The play position moved (milliseconds).
    void PositionChanged(qint64 position);
};

/// QMediaPlayer on the default output device. The output is made on the global thread pool
/// (the device list can take long to come up) and handed to the GUI thread by a queued call,
/// so building a panel never waits for the audio back end; until then the player is silent.
class MediaPreviewPlayer final : public PreviewPlayer {
    Q_OBJECT
public:
    /// Builds its output on the default device.
    explicit MediaPreviewPlayer(QObject* parent = nullptr);
    /// `make_output` runs on the pool and builds the output (tests follow what becomes of it).
    MediaPreviewPlayer(QObject* parent, std::function<QAudioOutput*()> make_output);
    ~MediaPreviewPlayer() override;

    void SetSource(const QUrl& source) override;
    void Play() override;
    void Stop() override;
    qint64 Duration() const override;
    void SetPosition(qint64 ms) override;

    QMediaPlayer* player() const { return player_; }
    /// Null until the pool has made it.
    QAudioOutput* audio_output() const;

private:
    void AttachOutput(QAudioOutput* output);

    QMediaPlayer* player_;
};

}  // namespace zerlin
