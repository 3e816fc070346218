#pragma once
// The own REST service, the chat feedback address and the music platform's open API on this
// machine, so the editor can be tried without the remote services: every user is accepted and
// gets the same small catalogue. Plain HTTP on 127.0.0.1 only.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>

#include "loopback_http/scripted_http_server.h"

namespace zerlin::standin {

class RestStandin {
public:
    static constexpr quint16 kDefaultPort = 5080;
    static constexpr char kFeedbackPath[] = "/report/feedback";

    using LogSink = std::function<void(const QString& line)>;

    /// Draws the images and makes the sounds; `log` gets one line per request.
    explicit RestStandin(LogSink log);
    RestStandin(const RestStandin&) = delete;
    RestStandin& operator=(const RestStandin&) = delete;

    /// Port 0: one chosen by the system.
    bool Listen(quint16 port);
    quint16 Port() const { return server_.Port(); }
    QString BaseUrl() const { return server_.BaseUrl(); }

    /// The path of every file served, with the file's MD5.
    QHash<QByteArray, QString> FileDigests() const;

private:
    struct File {
        QByteArray content_type;
        QByteArray bytes;
    };
    struct Singer {
        const char* id;
        const char* font;
        const char* name;
        const char* gender;
        int age;
        bool rap;
        QStringList tags;
        QString status;
        QByteArray avatar_path;
        QByteArray original_path;
        QByteArray background_path;
        QByteArray sample_path;
        const char* color;
    };
    struct Material {
        QString type;
        QString title;
        QString style;
        double bpm;
        int bars;
        double seconds;
        QList<int> segments;
        QByteArray url_path;
        QByteArray sample_path;
    };

    HttpScript Answer(const RecordedHttpRequest& request);
    HttpScript AnswerOpenApi(const RecordedHttpRequest& request);
    HttpScript AnswerBrowserLogin(const RecordedHttpRequest& request) const;
    HttpScript AnswerPlatformLogin(const QByteArray& token) const;
    HttpScript AnswerPlatformRefresh(const QByteArray& token) const;
    HttpScript AnswerAccountRefresh(const RecordedHttpRequest& request) const;
    HttpScript AnswerChat(const RecordedHttpRequest& request) const;
    HttpScript AnswerSounds(const RecordedHttpRequest& request) const;
    HttpScript AnswerLabel(const QString& produce_id) const;
    /// Cloud audio tasks: a status check (GET) or an upload (POST, form data with "file").
    HttpScript AnswerTask(const RecordedHttpRequest& request);

    /// Adds a file under "/<folder>/<md5>.<suffix>" and gives its path.
    QByteArray AddFile(const char* folder, const char* suffix, const QByteArray& content_type, const QByteArray& bytes);
    QString UrlOf(const QByteArray& path) const { return BaseUrl() + QString::fromLatin1(path); }
    QJsonObject LoginReply() const;
    QJsonObject SingerJson(const Singer& singer) const;
    QJsonObject MaterialJson(const Material& material) const;
    /// The update check's "events": the one banner.
    QJsonArray BannerEvents() const;

    LogSink log_;
    ScriptedHttpServer server_;
    QHash<QByteArray, File> files_;
    QList<Singer> singers_;
    QList<Material> materials_;
    QString banner_name_;
    QByteArray banner_picture_path_;
    QByteArray banner_archive_path_;
    QByteArray user_avatar_path_;
    QByteArray chatter_avatar_path_;
    QHash<QString, QByteArray> task_uploads_;  // uploaded audio by its MD5
    QSet<QString> qr_keys_;   // handed out this run; a poll with any other key finds nothing
};

}  // namespace zerlin::standin
