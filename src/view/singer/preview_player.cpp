#include "view/singer/preview_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "common/log_line.h"

namespace zerlin {
namespace {

// Loaded once; QLibrary leaves the module loaded for the rest of the process. GUI thread.
ZerlinMakePreviewBackend BackendFactory() {
    static const ZerlinMakePreviewBackend factory = []() -> ZerlinMakePreviewBackend {
        // Beside the editor first, then where this build placed it.
        const QString places[] = {
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ZERLIN_MEDIA_PREVIEW_MODULE_NAME)),
            QStringLiteral(ZERLIN_MEDIA_PREVIEW_MODULE),
        };
        QString error;
        for (const QString& place : places) {
            QLibrary module(place);
            if (auto make = reinterpret_cast<ZerlinMakePreviewBackend>(module.resolve(kZerlinMakePreviewBackend))) {
                return make;
            }
            error = module.errorString();
        }
        ZL_LOG_WARNING("LOG_CAT_APP") << "media preview module not loaded, previews stay silent:" << error;
        return nullptr;
    }();
    return factory;
}

}  // namespace

MediaPreviewPlayer::MediaPreviewPlayer(QObject* parent) : PreviewPlayer(parent) {
    if (const auto make = BackendFactory()) {
        // The back end is destroyed with this player, so its events never outlive it.
        backend_.reset(make({[this] { emit EndOfMedia(); }, [this](qint64 ms) { emit PositionChanged(ms); }}));
    }
}

MediaPreviewPlayer::~MediaPreviewPlayer() = default;

void MediaPreviewPlayer::SetSource(const QUrl& source) {
    if (backend_) {
        backend_->SetSource(source);
    }
}

void MediaPreviewPlayer::Play() {
    if (backend_) {
        backend_->Play();
    }
}

void MediaPreviewPlayer::Stop() {
    if (backend_) {
        backend_->Stop();
    }
}

qint64 MediaPreviewPlayer::Duration() const { return backend_ ? backend_->Duration() : 0; }

void MediaPreviewPlayer::SetPosition(qint64 ms) {
    if (backend_) {
        backend_->SetPosition(ms);
    }
}

}  // namespace zerlin
