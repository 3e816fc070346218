/*
 * Wraps a QMediaPlayer as a preview back end and forwards its end-of-media and position signals to
 * the callbacks it was given. The constructor creates the player at once, has the audio output
 * built on Qt's thread pool and attaches it in a call queued to the GUI thread. The playback
 * controls can therefore be used before the output exists.
 */
#include "view/singer/media_preview/media_preview_backend.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace zerlin {
namespace {

// The output on its way to the GUI thread; deleted there with the queued call when the player
// went first.
struct PendingOutput {
    QAudioOutput* output = nullptr;
    ~PendingOutput() { delete output; }
};

}  // namespace

MediaPreviewBackend::MediaPreviewBackend(Events events)
    : MediaPreviewBackend(std::move(events), [] { return new QAudioOutput(); }) {}

MediaPreviewBackend::MediaPreviewBackend(Events events, std::function<QAudioOutput*()> make_output)
    : player_(new QMediaPlayer()) {
    // The player is also the context object, so deleting it drops both connections; either
    // callback may be empty.
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_,
                     [end = std::move(events.end_of_media)](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia && end) {
                             end();
                         }
                     });
    QObject::connect(player_, &QMediaPlayer::positionChanged, player_,
                     [moved = std::move(events.position_changed)](qint64 position) {
                         if (moved) {
                             moved(position);
                         }
                     });
    QPointer<QMediaPlayer> player(player_);
    QThread* gui = player_->thread();
    // This module links Qt alone, not the editor's pool: one short job on Qt's pool.
    QThreadPool::globalInstance()->start([player, gui, make_output = std::move(make_output)] {
        auto pending = std::make_shared<PendingOutput>();
        pending->output = make_output();
        // An object can only be pushed away from the thread it lives in, so this has to run on the
        // pool; make_output must return a non-null object without a parent.
        pending->output->moveToThread(gui);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [player, pending] {
                // Tested on the GUI thread, where the player is also deleted, so it cannot vanish
                // before the calls below.
                if (player) {
                    // Emptying pending keeps its destructor from deleting the output, which the
                    // player now owns as its child.
                    QAudioOutput* output = std::exchange(pending->output, nullptr);
                    output->setParent(player);
                    player->setAudioOutput(output);
                }
            },
            Qt::QueuedConnection);
    });
}

MediaPreviewBackend::~MediaPreviewBackend() { delete player_; }

QAudioOutput* MediaPreviewBackend::audio_output() const { return player_->audioOutput(); }

void MediaPreviewBackend::SetSource(const QUrl& source) { player_->setSource(source); }

void MediaPreviewBackend::Play() { player_->play(); }

void MediaPreviewBackend::Stop() { player_->stop(); }

qint64 MediaPreviewBackend::Duration() const { return player_->duration(); }

void MediaPreviewBackend::SetPosition(qint64 ms) { player_->setPosition(ms); }

}  // namespace zerlin

zerlin::PreviewBackend* zerlin_make_media_preview_backend(zerlin::PreviewBackend::Events events) {
    return new zerlin::MediaPreviewBackend(std::move(events));
}
