/*
 * Answers a request for the audio tag with a file path, either the published clip's copy or the
 * built-in one. RequestTagPath answers at once when the copy on disk already matches or cannot be
 * used, and otherwise asks the bus for a download whose result arrives in one of the two download
 * slots. The url and MD5 last set decide the copy's path, and they are read again when the
 * download ends.
 */
#include "audio/ai_tag_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr char kAiTagControlCategory[] = "LOG_CAT_APP";

// The md5 and the suffix come from the service and name a file that may be deleted: only a
// real MD5 and a short plain suffix are let into a path. Anchored to the whole text: "$" alone
// also matches before a final line break.
bool IsMd5(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return pattern.match(text).hasMatch();
}

// Takes ".mp3" but refuses an empty suffix, ".tar.gz" with its second dot, and anything with a
// slash.
bool IsPlainSuffix(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\.[0-9A-Za-z]{1,8}")));
    return pattern.match(text).hasMatch();
}

}  // namespace

AITagControl::AITagControl(QObject* parent)
    : QObject(parent),
      local_path_(AppPaths::AiTagDir() + QDir::separator() + QStringLiteral("ai_tag_audio.mp3")) {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &AITagControl::SlDownloadAiTagFail);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &AITagControl::SlDownloadAiTagSuccess);
}

AITagControl::~AITagControl() = default;

void AITagControl::setTagUrl(const QString& url) {
    ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag::setTagUrl: " << url;
    tag_url_ = url;
}

// Changing the MD5 while a download runs makes that download's answer count as foreign, so it is
// ignored and a new RequestTagPath is needed.
void AITagControl::setTagMd5(const QString& md5) {
    ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag::setTagMd5: " << md5;
    tag_md5_ = md5;
}

QString AITagControl::NetworkCopyPath() const {
    const QString suffix = AppPaths::SuffixWithDot(tag_url_);
    if (!IsMd5(tag_md5_) || !IsPlainSuffix(suffix)) {
        return QString();
    }
    const QString folder = QDir::cleanPath(AppPaths::AiTagDir());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + tag_md5_ + suffix);
    // Second check after the name tests: the cleaned path must lie directly in the AI-tag folder,
    // or the caller gets an empty path and falls back.
    return QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath() ? path : QString();
}

void AITagControl::RequestTagPath() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (tag_url_.isEmpty() || tag_md5_.isEmpty()) {
        ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag net res not exist,return local: " << local_path_;
        emit SnTagPath(local_path_);
        return;
    }
    const QString path = NetworkCopyPath();
    if (path.isEmpty()) {
        ZL_LOG_WARNING(kAiTagControlCategory) << "ai tag net res unusable,return local: " << local_path_;
        emit SnTagPath(local_path_);
        return;
    }
    // IsMd5 lets upper-case digits through, so the value is lowered for the comparison, while the
    // file name and the download id keep it as given.
    if (AppPaths::FileMd5Equals(path, tag_md5_.toLower())) {
        ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag net res exist,return net: " << path;
        emit SnTagPath(path);
        return;
    }
    // A copy that fails the MD5 check is removed first, so the download does not meet an old file
    // at its target path.
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    emit ModelProvider::GetInstance()->SnReqDownloadFileByNet(tag_url_, path, NetworkProvider::DOWNLOAD_AI_TAG_AUDIO,
                                                              tag_md5_);
}

// Downloads of other kinds are reported through the same signals; the MD5 sent as the id tells
// this one apart.
bool AITagControl::IsCurrentDownload(NetworkProvider::DOWNLOAD_TYPE type, const QString& id) const {
    return type == NetworkProvider::DOWNLOAD_AI_TAG_AUDIO && id == tag_md5_;
}

void AITagControl::SlDownloadAiTagSuccess(QString /*url*/, QString file_path, NetworkProvider::DOWNLOAD_TYPE type,
                                          QString id) {
    if (!IsCurrentDownload(type, id)) {
        return;
    }
    // A download is used only where it was asked to go and with the content it was announced
    // with; anything else is dropped and the built-in clip used.
    const QString expected = NetworkCopyPath();
    if (!expected.isEmpty() && file_path == expected && AppPaths::FileMd5Equals(expected, tag_md5_.toLower())) {
        ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag for net success,return net: " << file_path;
        emit SnTagPath(file_path);
        return;
    }
    // Only the path this class chose is deleted; a different path reported with the answer is left
    // alone.
    if (!expected.isEmpty() && file_path == expected) {
        QFile::remove(expected);
    }
    ZL_LOG_WARNING(kAiTagControlCategory) << "ai tag for net mismatch,return local: " << file_path;
    emit SnTagPath(local_path_);
}

void AITagControl::SlDownloadAiTagFail(QString /*url*/, QString error, NetworkProvider::DOWNLOAD_TYPE type,
                                       QString id) {
    if (!IsCurrentDownload(type, id)) {
        return;
    }
    ZL_LOG_DEBUG(kAiTagControlCategory) << "ai tag for net fail,return local: " << error;
    emit SnTagPath(local_path_);
}

}  // namespace zerlin
