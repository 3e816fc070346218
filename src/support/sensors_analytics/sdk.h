#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "support/sensors_analytics/properties_node.h"

class QFile;

namespace sensors_analytics {

/// Our analytics kit: records events with their properties, stages them as JSON lines in a file
/// (the newest `max_staging` kept) and uploads them over HTTPS on Flush. Any thread may call any
/// member at any time: staging is serialised by one mutex, uploads by another, so tracking never
/// waits for the network.
class Sdk {
public:
    Sdk();
    ~Sdk();
    Sdk(const Sdk&) = delete;
    Sdk& operator=(const Sdk&) = delete;

    /// The authorities the sender trusts: the PEM bundle at `path` (resource paths work), and no
    /// other, so a certificate file dropped beside the program changes nothing. Call before Flush;
    /// the bundle is read by the next Flush, on the flushing thread.
    void SetCaBundle(const QString& path);
    /// Longest an upload may take, connection and answer included (default 5 s).
    void SetFlushTimeout(std::chrono::milliseconds timeout);

    /// Starts staging into `staging_file`: records left there by an earlier run are loaded, those
    /// tracked before Init are written out, the newest `max_staging` are kept. False when the file
    /// cannot be written; records then stay in memory only.
    bool Init(const std::string& staging_file, const std::string& server_url, const std::string& distinct_id,
              bool is_login_id, int max_staging);
    /// Properties every later track record carries; a record's own value wins over a super one.
    void RegisterSuperProperties(const PropertiesNode& properties);
    void Track(const std::string& event);
    void Track(const std::string& event, const PropertiesNode& properties);
    void TrackInstallation(const std::string& event, const PropertiesNode& properties);
    /// Later records carry `login_id`; a "login" record links it to the distinct id.
    void Login(const std::string& login_id);
    void ProfileSetOnce(const PropertiesNode& properties);

    /// Uploads everything staged in one POST from the calling thread, with its own socket and event
    /// loop, and drops those records only on a 2xx answer. Leaves no OpenSSL state on the thread. True when nothing is staged;
    /// false for an empty or non-HTTPS address, before Init, after Shutdown, on a failure or
    /// time-out. Concurrent flushes run one after the other.
    bool Flush();
    /// Stops an initialised kit: later records and flushes are ignored; the file keeps what was
    /// not sent.
    void Shutdown();

    /// The staged records, oldest first.
    QList<QJsonObject> StagedRecords() const;
    /// Removes and returns the staged records (the file is emptied too).
    QList<QJsonObject> TakeStagedRecords();
    int max_staging() const;

private:
    struct Staged {
        uint64_t seq;
        QByteArray line;  // compact JSON, no newline
    };

    void Stage(QJsonObject record);
    void AppendLineLocked(const QByteArray& line);
    bool RewriteFileLocked();

    mutable std::mutex mutex_;
    std::deque<Staged> staged_;
    uint64_t next_seq_ = 1;
    std::unique_ptr<QFile> file_;
    int file_lines_ = 0;
    int max_staging_ = 99;
    bool initialised_ = false;
    bool shut_down_ = false;
    QString server_url_;
    QString distinct_id_;
    QString login_id_;
    bool is_login_id_ = false;
    QJsonObject super_properties_;
    QString ca_bundle_;
    std::chrono::milliseconds flush_timeout_{5000};

    std::mutex flush_mutex_;
    // The parsed bundle, guarded by flush_mutex_: read again when the path changed.
    QList<QSslCertificate> ca_certificates_;
    QString ca_loaded_path_;
    bool ca_loaded_ = false;
};

}  // namespace sensors_analytics
