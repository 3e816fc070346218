#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

class QAbstractSocket;

namespace Ovinet::internal {

/// A download's GET, made over a socket of its own on the calling thread. Qt's own replies are
/// read on Qt's HTTP thread, which starts reading before a read buffer size given after the
/// request reaches it; a chunked answer from a fast server was then read whole into memory (2 GB
/// downloads peaked at 3.5 GB). Here nothing is taken from the socket while readBufferSize() bytes
/// wait to be read, so a download holds at most that, the socket's own buffer (1 MB) and the
/// kernel's. HTTP/1.1, one connection per exchange, plain or TLS (the request's configuration),
/// redirects as the request's policy allows, identity content only; no sign-in and no redirect
/// the user approves (such requests keep Qt's reply). Behaves as Qt's reply does towards its
/// user: the same signals, attributes, error codes and texts. Thread of its creator.
class StreamingDownloadReply final : public QNetworkReply {
    Q_OBJECT
public:
    StreamingDownloadReply(const QNetworkRequest& request, QObject* parent);
    ~StreamingDownloadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

public slots:
    void ignoreSslErrors() override;

protected:
    qint64 readData(char* data, qint64 max_size) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;

private:
    enum class Stage { kConnecting, kHead, kBody, kDone };
    enum class Framing { kLength, kChunked, kUntilClose, kNone };
    enum class ChunkPart { kSize, kData, kDataEnd, kTrailer };

    void Connect();
    void SendRequest();
    /// Takes what the socket holds, as far as the read buffer has room.
    void Pump();
    void SchedulePump();
    /// False while the head is incomplete or when the exchange ended (failure, redirect).
    bool ReadHead();
    void ReadBody();
    /// Takes at most `limit` raw body bytes; how many it took.
    qint64 TakeBody(qint64 limit);
    void BeginBody();
    bool FollowRedirect(const QByteArray& location);
    void Complete();
    /// Ends the exchange as a failure; the signals follow from the event loop unless `now`.
    void Fail(NetworkError code, const QString& text, bool now = false);
    void OnSocketError();
    void OnDisconnected();
    qint64 Room() const;
    void DropSocket();

    QAbstractSocket* socket_ = nullptr;
    QList<QSslError> ignored_ssl_errors_;
    bool ignore_all_ssl_errors_ = false;
    Stage stage_ = Stage::kConnecting;
    Framing framing_ = Framing::kNone;
    ChunkPart chunk_part_ = ChunkPart::kSize;
    int status_ = 0;
    qint64 head_bytes_ = 0;
    qint64 remaining_ = 0;     // of the declared length, or of the current chunk
    qint64 total_ = -1;        // the declared length, -1 when unknown
    qint64 received_ = 0;      // body bytes received
    QByteArray buffer_;        // body bytes not yet read by the user, from buffer_offset_ on
    qsizetype buffer_offset_ = 0;
    bool peer_closed_ = false;
    bool pump_scheduled_ = false;
    int redirects_ = 0;
};

}  // namespace Ovinet::internal
