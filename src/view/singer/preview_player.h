#pragma once
#include <QObject>
#include <QUrl>

#include <memory>

#include "view/singer/preview_backend.h"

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

/// The side panels' player: Qt Multimedia on the default output device, from the media preview
/// module, loaded when the first of these players is made. Without the module (a broken
/// installation) the player stays silent and says so once in the log.
class MediaPreviewPlayer final : public PreviewPlayer {
    Q_OBJECT
public:
    explicit MediaPreviewPlayer(QObject* parent = nullptr);
    ~MediaPreviewPlayer() override;

    void SetSource(const QUrl& source) override;
    void Play() override;
    void Stop() override;
    qint64 Duration() const override;
    void SetPosition(qint64 ms) override;

    /// False when the module could not be loaded.
    bool HasBackend() const { return backend_ != nullptr; }

private:
    std::unique_ptr<PreviewBackend> backend_;
};

}  // namespace zerlin
