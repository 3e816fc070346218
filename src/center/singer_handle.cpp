/*
 * Builds singer entries from the login answer, puts them in the shared SingerList and keeps three
 * kinds of singer image cached on disk. A load reads the favourites and lists the image folder
 * once, then parses, marks and appends each singer before checking its images against that
 * listing. Image requests go out as signals on the ModelProvider bus, whose answers come back to
 * the two download slots. Those slots log a failure or announce the singer id, picking the message
 * or signal by download type.
 */
#include "center/singer_handle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_json.h"
#include "works/bean/singer_list.h"

namespace zerlin {

namespace {

// The getters answer the built-in avatar (a resource path) or an empty text when the address
// gives no usable file name; such a path must never be deleted or downloaded into.
bool IsCacheFile(const QString& path) { return !path.isEmpty() && !path.startsWith(QLatin1Char(':')); }

QStringList Favourites() { return ModelProvider::GetInstance()->GetSettingStringList("singer", "singer_collect"); }

// Keeps a cached file whose MD5 is its expected base name; otherwise replaces it.
void RefreshUnlessMd5Matches(const QString& url, const QString& path, bool cached, const QString& md5,
                             NetworkProvider::DOWNLOAD_TYPE type, const QString& singer_id) {
    // No checksum for a file not there yet, the common case on a first login.
    if (cached) {
        // The file name doubles as the checksum, so a picture replaced on the server is noticed by
        // its new name, and a damaged or half-written file by its content.
        if (AppPaths::FileMd5Equals(path, md5)) {
            return;
        }
        QFile::remove(path);
    }
    // The type and singer id travel with the request because the result slots choose their signal
    // by the type and pass the id on.
    emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(url, path, type, singer_id);
}

}  // namespace

SingerHandle::SingerHandle(QObject* parent) : QObject(parent) {
    // The first GetInstance call may come from the network thread, which would otherwise own this
    // object and run its slots. The move works only without a parent, and is skipped when no
    // application object exists yet.
    if (QCoreApplication::instance() != nullptr && thread() != QCoreApplication::instance()->thread()) {
        moveToThread(QCoreApplication::instance()->thread());
    }
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &SingerHandle::SlDownloadSingerAvatarFail);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &SingerHandle::SlDownloadSingerAvatarSuccess);
}

SingerHandle* SingerHandle::GetInstance() { return Singleton<SingerHandle>::GetInstance(); }

// Parses into a local first, so a failure leaves the caller's pointer as it was. The zerlin::
// prefix is needed because this member hides the free function of the same name.
bool SingerHandle::ParseSingerJson(const QJsonObject& object, std::shared_ptr<AISinger>& singer) const {
    std::shared_ptr<AISinger> parsed = zerlin::ParseSingerJson(object);
    if (!parsed) {
        return false;
    }
    singer = std::move(parsed);
    return true;
}

void SingerHandle::LoadSingerByUserJsonData(const QJsonArray& singers) {
    const QStringList favourites = Favourites();
    const ImageFolder folder = ListImageFolder();
    const bool log_debug = QLoggingCategory::defaultCategory()->isDebugEnabled();
    for (const QJsonValue& value : singers) {
        std::shared_ptr<AISinger> singer;
        // An element that is not an object converts to an empty one, so it is skipped here like
        // one lacking its fields.
        if (!ParseSingerJson(value.toObject(), singer)) {
            continue;
        }
        // Marked before the append, since other threads can reach the singer once it is listed.
        singer->set_is_collected(favourites.contains(singer->id(), Qt::CaseSensitive));
        // The duplicate check and the append are one step: AddSinger may append from the GUI
        // thread meanwhile.
        if (!SingerList::GetInstance()->Append(singer)) {
            // A singer already listed gets no image check either, so repeating a load costs only
            // the parsing.
            continue;
        }
        // Checked first: the line is built before the category filter would drop it.
        if (log_debug) {
            ZL_LOG_DEBUG("LOG_CAT_SINGER") << "singer center add name : " << singer->name() << " id: " << singer->id()
                                       << " font: " << singer->font() << " rap: " << singer->is_rap()
                                       << " singing: " << singer->is_singing()
                                       << " sample: " << singer->sample_audio_url();
        }
        // Requested after the append, so the id in a later ready signal is already in the
        // catalogue.
        PrepareTrackImage(*singer, folder);
        PrepareMetadataImage(*singer, folder);
        PrepareOriginalImage(*singer, folder);
    }
}

void SingerHandle::AddSinger(const std::shared_ptr<AISinger>& singer) {
    if (!singer) {
        return;
    }
    // Only ever sets the mark; unlike the loader, it does not clear one the caller has already
    // set.
    if (Favourites().contains(singer->id(), Qt::CaseSensitive)) {
        singer->set_is_collected(true);
    }
    SingerList::GetInstance()->Append(singer);
}

SingerHandle::ImageFolder SingerHandle::ListImageFolder() {
    ImageFolder folder{HeadImageFolder(), {}};
    // Hidden files are included because a cached name starting with a dot would otherwise count as
    // missing and be downloaded at every load. A folder that does not exist gives an empty set, so
    // every image in it counts as missing.
    const QStringList names = QDir(folder.path).entryList(QDir::Files | QDir::Hidden);
    folder.files = QSet<QString>(names.begin(), names.end());
    return folder;
}

// Answers from the listing for paths directly in the folder and asks the disk for others. With
// path "/c/HeadImg" (10 characters), "/c/HeadImg/a.png" has its slash at index 10 and looks up
// "a.png", while "/c/HeadImg2/a.png" has "2" there and goes to the disk.
bool SingerHandle::ImageFolder::Has(const QString& file_path) const {
    // The path getters join the folder and a plain file name.
    if (file_path.size() <= path.size() + 1 || !file_path.startsWith(path) || file_path[path.size()] != u'/') {
        return QFileInfo::exists(file_path);
    }
    return files.contains(file_path.mid(path.size() + 1));
}

void SingerHandle::PrepareTrackImage(const AISinger& singer, const ImageFolder& folder) {
    const QString path = singer.GetTrackImagePath(folder.path);
    if (!IsCacheFile(path)) {
        return;
    }
    RefreshUnlessMd5Matches(singer.track_image_url(), path, folder.Has(path), singer.track_image_file(),
                            NetworkProvider::DOWNLOAD_SINGER_AVATAR, singer.id());
}

void SingerHandle::PrepareMetadataImage(const AISinger& singer, const ImageFolder& folder) {
    const auto& metadata = singer.metadata();
    // Metadata is optional, so the pointer is tested before its background address is read.
    if (!metadata || metadata->track_background().isEmpty()) {
        return;
    }
    const QString path = singer.GetMetadataImagePath(folder.path);
    if (!IsCacheFile(path)) {
        return;
    }
    RefreshUnlessMd5Matches(metadata->track_background(), path, folder.Has(path), metadata->track_background_file(),
                            NetworkProvider::DOWNLOAD_SINGER_TRACK_BG, singer.id());
}

// There is no checksum for this image: a file present under the expected name is kept whatever it
// contains.
void SingerHandle::PrepareOriginalImage(const AISinger& singer, const ImageFolder& folder) {
    if (singer.track_image_original().isEmpty()) {
        return;
    }
    const QString path = singer.GetOriginalImagePath(folder.path);
    if (!IsCacheFile(path) || folder.Has(path)) {
        return;
    }
    emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(singer.track_image_original(), path,
                                                              NetworkProvider::DOWNLOAD_SINGER_TRACK_ORIGINAL,
                                                              singer.id());
}

void SingerHandle::SlDownloadSingerAvatarFail(QString /*url*/, QString error, NetworkProvider::DOWNLOAD_TYPE type,
                                              QString /*id*/) {
    switch (type) {
        case NetworkProvider::DOWNLOAD_SINGER_AVATAR:
            ZL_LOG_WARNING("LOG_CAT_NETWORK") << "下载歌手头像失败：" << error;
            break;
        case NetworkProvider::DOWNLOAD_SINGER_TRACK_BG:
            ZL_LOG_WARNING("LOG_CAT_NETWORK") << "下载歌手背景失败：" << error;
            break;
        case NetworkProvider::DOWNLOAD_SINGER_TRACK_ORIGINAL:
            ZL_LOG_WARNING("LOG_CAT_NETWORK") << "下载歌手半身图失败：" << error;
            break;
        // The bus signal also carries other kinds of download, which are not this class's concern.
        default:
            break;
    }
}

// Runs only for finished downloads; an image found valid in the cache raises no signal, so
// listeners cannot wait for one per singer.
void SingerHandle::SlDownloadSingerAvatarSuccess(QString /*url*/, QString /*file*/,
                                                 NetworkProvider::DOWNLOAD_TYPE type, QString id) {
    switch (type) {
        case NetworkProvider::DOWNLOAD_SINGER_AVATAR:
            emit SnPreparedSingerAvatarSuccess(id);
            break;
        case NetworkProvider::DOWNLOAD_SINGER_TRACK_BG:
            emit SnPreparedSingerTrackBgSuccess(id);
            break;
        case NetworkProvider::DOWNLOAD_SINGER_TRACK_ORIGINAL:
            emit SnPreparedSingerTrackOriginalSuccess(id);
            break;
        default:
            break;
    }
}

}  // namespace zerlin
