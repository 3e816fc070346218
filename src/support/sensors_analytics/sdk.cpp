#include "support/sensors_analytics/sdk.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>

namespace sensors_analytics {

namespace {

QJsonObject ParseLine(const QByteArray& line) { return QJsonDocument::fromJson(line).object(); }

// One HTTP/1.1 POST over TLS on the calling thread, in a local event loop (the thread may serve
// other sockets meanwhile). Qt's network manager would run it on a thread of its own that outlives
// the manager by up to 5 s when slow to end, and whose OpenSSL state no one can release.
// Gives the answer's status code, or 0 when none came within `timeout`.
int Post(const QUrl& url, const QByteArray& body, const QList<QSslCertificate>& authorities,
         std::chrono::milliseconds timeout) {
    QSslSocket socket;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(authorities);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(ssl);

    const int port = url.port(443);
    QByteArray request = "POST " + url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) {
        request += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    request += " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toUtf8();
    if (port != 443) {
        request += ':' + QByteArray::number(port);
    }
    request += "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;

    QEventLoop loop;
    QByteArray answer;
    int status = 0;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        const qsizetype line_end = answer.indexOf("\r\n");
        if (line_end < 0) {
            return;
        }
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = answer.left(line_end).split(' ');
        if (parts.size() >= 2 && parts[0].startsWith("HTTP/")) {
            status = parts[1].toInt();
        }
        loop.quit();
    });
    // A refused connection, a certificate the bundle does not vouch for, a closed connection.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    // A sink that accepts and never answers must not hold the caller (quitting waits on this).
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeout);
    socket.connectToHostEncrypted(url.host(), static_cast<quint16>(port));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    socket.abort();
    return status;
}

}  // namespace

Sdk::Sdk() = default;
Sdk::~Sdk() = default;

void Sdk::SetCaBundle(const QString& path) {
    // Parsing a whole bundle takes long; the first upload does it, on its own thread.
    std::lock_guard<std::mutex> lock(mutex_);
    ca_bundle_ = path;
}

void Sdk::SetFlushTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(mutex_);
    flush_timeout_ = timeout;
}

bool Sdk::Init(const std::string& staging_file, const std::string& server_url, const std::string& distinct_id,
               bool is_login_id, int max_staging) {
    std::lock_guard<std::mutex> lock(mutex_);
    server_url_ = QString::fromStdString(server_url);
    distinct_id_ = QString::fromStdString(distinct_id);
    is_login_id_ = is_login_id;
    if (is_login_id) {
        login_id_ = distinct_id_;
    }
    max_staging_ = std::max(1, max_staging);
    initialised_ = true;
    shut_down_ = false;

    const QString path = QString::fromStdString(staging_file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // What an earlier run left unsent comes before what this run tracked before Init.
    std::deque<Staged> loaded;
    QByteArray on_disk;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        on_disk = old.readAll();
        old.close();
    }
    for (const QByteArray& raw : on_disk.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !ParseLine(line).isEmpty()) {
            loaded.push_back({0, line});
        }
    }
    const size_t from_file = loaded.size();
    for (Staged& record : staged_) {
        loaded.push_back(std::move(record));
    }
    staged_.clear();
    for (Staged& record : loaded) {
        record.seq = next_seq_++;
        staged_.push_back(std::move(record));
    }
    size_t kept_from_file = from_file;
    while (static_cast<int>(staged_.size()) > max_staging_) {
        staged_.pop_front();
        kept_from_file = kept_from_file > 0 ? kept_from_file - 1 : 0;
    }
    file_ = std::make_unique<QFile>(path);
    // Usually the file already holds exactly the records kept from it: then only what was tracked
    // before Init is appended, instead of truncating and rewriting the file at every start.
    QByteArray kept;
    for (size_t i = 0; i < kept_from_file; ++i) {
        kept.append(staged_[i].line);
        kept.append('\n');
    }
    if (kept != on_disk) {
        return RewriteFileLocked();
    }
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Append)) {
        file_lines_ = 0;
        return false;
    }
    for (size_t i = kept_from_file; i < staged_.size(); ++i) {
        file_->write(staged_[i].line);
        file_->write("\n", 1);
    }
    file_lines_ = static_cast<int>(staged_.size());
    return file_->flush();
}

void Sdk::RegisterSuperProperties(const PropertiesNode& properties) {
    std::lock_guard<std::mutex> lock(mutex_);
    super_properties_ = properties.ToJson(super_properties_);
}

void Sdk::Track(const std::string& event) { Track(event, PropertiesNode()); }

void Sdk::Track(const std::string& event, const PropertiesNode& properties) {
    QJsonObject record;
    record.insert(QStringLiteral("type"), QStringLiteral("track"));
    record.insert(QStringLiteral("event"), QString::fromStdString(event));
    record.insert(QStringLiteral("properties"), properties.ToJson());
    Stage(std::move(record));
}

void Sdk::TrackInstallation(const std::string& event, const PropertiesNode& properties) {
    QJsonObject record;
    record.insert(QStringLiteral("type"), QStringLiteral("track_installation"));
    record.insert(QStringLiteral("event"), QString::fromStdString(event));
    record.insert(QStringLiteral("properties"), properties.ToJson());
    Stage(std::move(record));
}

void Sdk::Login(const std::string& login_id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shut_down_) {
            return;
        }
        login_id_ = QString::fromStdString(login_id);
    }
    QJsonObject record;
    record.insert(QStringLiteral("type"), QStringLiteral("login"));
    Stage(std::move(record));
}

void Sdk::ProfileSetOnce(const PropertiesNode& properties) {
    QJsonObject record;
    record.insert(QStringLiteral("type"), QStringLiteral("profile_set_once"));
    record.insert(QStringLiteral("properties"), properties.ToJson());
    Stage(std::move(record));
}

void Sdk::Stage(QJsonObject record) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_) {
        return;
    }
    record.insert(QStringLiteral("time"), now);
    record.insert(QStringLiteral("distinct_id"), distinct_id_);
    if (!login_id_.isEmpty()) {
        record.insert(QStringLiteral("login_id"), login_id_);
    }
    const QString type = record.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("track") || type == QLatin1String("track_installation")) {
        QJsonObject merged = super_properties_;
        const QJsonObject own = record.value(QStringLiteral("properties")).toObject();
        for (auto it = own.begin(); it != own.end(); ++it) {
            merged.insert(it.key(), it.value());
        }
        record.insert(QStringLiteral("properties"), merged);
    }
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    staged_.push_back({next_seq_++, line});
    if (static_cast<int>(staged_.size()) > max_staging_) {
        staged_.pop_front();
    }
    AppendLineLocked(line);
}

void Sdk::AppendLineLocked(const QByteArray& line) {
    if (!file_) {
        return;
    }
    // The file may hold up to twice the limit before it is rewritten with only the newest records,
    // so a full staging does not rewrite the whole file on every record.
    if (file_lines_ + 1 > 2 * max_staging_) {
        RewriteFileLocked();
        return;
    }
    if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    file_->write(line);
    file_->write("\n", 1);
    file_->flush();
    ++file_lines_;
}

bool Sdk::RewriteFileLocked() {
    if (!file_) {
        return false;
    }
    file_->close();
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file_lines_ = 0;
        return false;
    }
    QByteArray all;
    for (const Staged& record : staged_) {
        all.append(record.line);
        all.append('\n');
    }
    file_->write(all);
    file_->flush();
    file_lines_ = static_cast<int>(staged_.size());
    // Later records are appended.
    file_->close();
    return file_->open(QIODevice::WriteOnly | QIODevice::Append);
}

bool Sdk::Flush() {
    std::lock_guard<std::mutex> flush_lock(flush_mutex_);
    QUrl url;
    QByteArray body;
    uint64_t last_seq = 0;
    QString bundle;
    std::chrono::milliseconds timeout{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialised_ || shut_down_ || server_url_.isEmpty()) {
            return false;
        }
        url = QUrl(server_url_);
        if (!url.isValid() || url.scheme() != QLatin1String("https")) {
            return false;
        }
        if (staged_.empty()) {
            return true;
        }
        body.append('[');
        for (const Staged& record : staged_) {
            if (body.size() > 1) {
                body.append(',');
            }
            body.append(record.line);
        }
        body.append(']');
        last_seq = staged_.back().seq;
        bundle = ca_bundle_;
        timeout = flush_timeout_;
    }
    if (!ca_loaded_ || ca_loaded_path_ != bundle) {
        QFile file(bundle);
        ca_certificates_ =
            file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem) : QList<QSslCertificate>();
        ca_loaded_path_ = bundle;
        ca_loaded_ = true;
    }

    const int status = Post(url, body, ca_certificates_, timeout);
    // Threads that end with the process (the pool's) would race OpenSSL's own clean-up at exit,
    // which then leaves their OpenSSL state behind; nothing of it is kept between uploads.
    OPENSSL_thread_stop();
    const bool sent = status >= 200 && status < 300;
    if (!sent) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    while (!staged_.empty() && staged_.front().seq <= last_seq) {
        staged_.pop_front();
    }
    RewriteFileLocked();
    return true;
}

void Sdk::Shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A kit that never started has nothing to stop; what it holds waits for Init.
    if (!initialised_) {
        return;
    }
    shut_down_ = true;
    if (file_) {
        file_->close();
    }
}

QList<QJsonObject> Sdk::StagedRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QJsonObject> records;
    records.reserve(static_cast<qsizetype>(staged_.size()));
    for (const Staged& record : staged_) {
        records.append(ParseLine(record.line));
    }
    return records;
}

QList<QJsonObject> Sdk::TakeStagedRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QJsonObject> records;
    for (const Staged& record : staged_) {
        records.append(ParseLine(record.line));
    }
    staged_.clear();
    if (!shut_down_) {
        RewriteFileLocked();
    }
    return records;
}

int Sdk::max_staging() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_staging_;
}

}  // namespace sensors_analytics
