#pragma once
#include <QObject>
#include <QString>

#include "models/network/network_provider.h"
#include "util/singleton.h"

namespace zerlin {

/// Chooses the spoken audio tag that a labelled export starts with: the clip the service
/// publishes (downloaded once and kept while its MD5 matches) or else the built-in one.
/// Process-wide, GUI thread only; the answer comes as SnTagPath, at once or after a download.
class AITagControl final : public QObject {
    Q_OBJECT
public:
    explicit AITagControl(QObject* parent = nullptr);
    ~AITagControl() override;

    static AITagControl* GetInstance() { return Singleton<AITagControl>::GetInstance(); }

    void setTagUrl(const QString& url);
    /// Hexadecimal MD5 of the published clip; also the id of its download.
    void setTagMd5(const QString& md5);
    void RequestTagPath();

    /// The built-in clip's copy in the AI-tag folder.
    QString local_path() const { return local_path_; }

signals:
    void SnTagPath(QString path);

public slots:
    void SlDownloadAiTagFail(QString url, QString error, NetworkProvider::DOWNLOAD_TYPE type, QString id);
    void SlDownloadAiTagSuccess(QString url, QString file_path, NetworkProvider::DOWNLOAD_TYPE type, QString id);

private:
    /// Where the published clip is kept: the md5 and the url's suffix in the AI-tag folder;
    /// empty when either would not make a plain file name there.
    QString NetworkCopyPath() const;
    bool IsCurrentDownload(NetworkProvider::DOWNLOAD_TYPE type, const QString& id) const;

    QString tag_url_;
    QString tag_md5_;
    QString local_path_;
};

}  // namespace zerlin
