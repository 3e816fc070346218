#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "models/network/network_provider.h"

namespace zerlin {

class AISinger;

/// Fills the process-wide singer catalogue (SingerList) from the login answer's singers, marks
/// the favourites and keeps the singers' images in the "HeadImg" cache, announcing each image a
/// download made ready. Lives on the GUI thread, where its download slots run; the loader runs on
/// its caller's thread (the network thread).
class SingerHandle final : public QObject {
    Q_OBJECT
public:
    explicit SingerHandle(QObject* parent = nullptr);

    static SingerHandle* GetInstance();

    /// Adds the singers whose id the catalogue does not hold yet and prepares their images.
    /// Elements without "id" or "font" are skipped.
    void LoadSingerByUserJsonData(const QJsonArray& singers);
    /// Appends one singer (marked when it is a favourite) unless its id is already listed.
    void AddSinger(const std::shared_ptr<AISinger>& singer);

    /// False, leaving `singer` untouched, when the object lacks "id" or "font".
    bool ParseSingerJson(const QJsonObject& object, std::shared_ptr<AISinger>& singer) const;

signals:
    void SnPreparedSingerAvatarSuccess(QString singer_id);
    void SnPreparedSingerTrackBgSuccess(QString singer_id);
    /// Emitted by the user account for its chat personas.
    void SnPreparedChatterAvatarSuccess(QString chatter_id);
    void SnPreparedSingerTrackOriginalSuccess(QString singer_id);

public slots:
    void SlDownloadSingerAvatarFail(QString url, QString error, NetworkProvider::DOWNLOAD_TYPE type, QString id);
    void SlDownloadSingerAvatarSuccess(QString url, QString file, NetworkProvider::DOWNLOAD_TYPE type, QString id);

private:
    // The image cache listed once per load: a file test per singer is a system call each, and a
    // login brings thousands of singers.
    struct ImageFolder {
        QString path;
        QSet<QString> files;
        bool Has(const QString& file_path) const;
    };
    static ImageFolder ListImageFolder();

    // Each step leaves a valid cached file alone and otherwise requests the download; a step
    // whose path getter names no cache file (empty or unsafe address) does nothing.
    void PrepareTrackImage(const AISinger& singer, const ImageFolder& folder);
    void PrepareMetadataImage(const AISinger& singer, const ImageFolder& folder);
    void PrepareOriginalImage(const AISinger& singer, const ImageFolder& folder);
};

}  // namespace zerlin
