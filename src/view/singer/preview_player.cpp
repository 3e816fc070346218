#include "view/singer/preview_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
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

MediaPreviewPlayer::MediaPreviewPlayer(QObject* parent)
    : MediaPreviewPlayer(parent, [] { return new QAudioOutput(); }) {}

MediaPreviewPlayer::MediaPreviewPlayer(QObject* parent, std::function<QAudioOutput*()> make_output)
    : PreviewPlayer(parent), player_(new QMediaPlayer(this)) {
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            emit EndOfMedia();
        }
    });
    connect(player_, &QMediaPlayer::positionChanged, this, &PreviewPlayer::PositionChanged);
    QPointer<MediaPreviewPlayer> self(this);
    QThread* gui = thread();
    QThreadPool::globalInstance()->start([self, gui, make_output = std::move(make_output)] {
        auto pending = std::make_shared<PendingOutput>();
        pending->output = make_output();
        pending->output->moveToThread(gui);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, pending] {
                if (self) {
                    self->AttachOutput(std::exchange(pending->output, nullptr));
                }
            },
            Qt::QueuedConnection);
    });
}

MediaPreviewPlayer::~MediaPreviewPlayer() = default;

void MediaPreviewPlayer::AttachOutput(QAudioOutput* output) {
    output->setParent(player_);
    player_->setAudioOutput(output);
}

QAudioOutput* MediaPreviewPlayer::audio_output() const { return player_->audioOutput(); }

void MediaPreviewPlayer::SetSource(const QUrl& source) { player_->setSource(source); }

void MediaPreviewPlayer::Play() { player_->play(); }

void MediaPreviewPlayer::Stop() { player_->stop(); }

qint64 MediaPreviewPlayer::Duration() const { return player_->duration(); }

void MediaPreviewPlayer::SetPosition(qint64 ms) { player_->setPosition(ms); }

}  // namespace zerlin
