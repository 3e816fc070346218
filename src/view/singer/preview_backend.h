#pragma once
#include <QUrl>
#include <QtGlobal>

#include <functional>

namespace zerlin {

/// What the preview player needs of a media back end. A plain interface, so the back end (Qt
/// Multimedia with its sound server client and codecs, dozens of libraries) lives in a module
/// the editor loads when the first preview player is made instead of at every start.
class PreviewBackend {
public:
    /// Delivered on the GUI thread.
    struct Events {
        std::function<void()> end_of_media;
        std::function<void(qint64)> position_changed;
    };

    virtual ~PreviewBackend() = default;
    virtual void SetSource(const QUrl& source) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual qint64 Duration() const = 0;
    virtual void SetPosition(qint64 ms) = 0;
};

}  // namespace zerlin

/// The module's one entry point: a new back end on the calling (GUI) thread, owned by the caller.
extern "C" {
using ZerlinMakePreviewBackend = zerlin::PreviewBackend* (*)(zerlin::PreviewBackend::Events events);
}
inline constexpr const char* kZerlinMakePreviewBackend = "zerlin_make_media_preview_backend";
