// The singer catalogue handle: loading the login answer's singers and keeping their images.
#include "center/singer_handle.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "support/qt_log_capture.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace {

using zerlin::ModelProvider;
using zerlin::NetworkProvider;
using zerlin::SingerHandle;
using zerlin::SingerList;

// Feeds singer lists in the login answer's JSON form to the process-wide singer handle and watches
// what it does with them: which singers reach the catalogue, which image downloads it asks for on
// the bus, and which files in the image folder it keeps or deletes. Download answers are played by
// emitting the bus's own signals. Because the handle, the catalogue and the bus outlive a single
// test, ids are made distinct per test and counts are compared with a value taken beforehand.
const QByteArray kImage = "image bytes";

// Lower-case hex, the form in which the tests name cached images. The name before ".png" is the
// checksum the track image is expected to have.
QString Md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Starts the local provider before a test and stops it afterwards. The data root is a member, so
// it exists before SetUp runs and is still there while TearDown waits for the threads.
class SingerHandleTest : public ::testing::Test {
protected:
    void SetUp() override { bus()->InitLocalProvider(); }
    void TearDown() override {
        emit bus()->SnRelease();
        bus()->WaitForProviderThreads();
    }
    static ModelProvider* bus() { return ModelProvider::GetInstance(); }
    static SingerHandle* handle() { return SingerHandle::GetInstance(); }

    // The catalogue lives for the whole process: ids carry the test's name.
    static QString Id(const char* suffix) {
        // In the first test, the suffix "a" gives "RepeatedIdsAndSingersWithoutFontAreDropped-a",
        // so a singer left in the catalogue by one test cannot be taken for another's.
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + suffix;
    }
    // Malformed JSON gives an empty array rather than an error, so a typing mistake in a test's
    // list would load no singers.
    static QJsonArray Singers(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).array(); }
    static QString HeadImg(const QString& name) { return QDir(zerlin::AppPaths::HeadImgDir()).filePath(name); }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // A failed ASSERT leaves this helper alone; the calling test goes on, already marked as
        // failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The request signal carries address, target path, type and singer id, in that order, so the
    // type is at index 2.
    static int TypeOf(const QList<QVariant>& request) {
        return request.at(2).value<NetworkProvider::DOWNLOAD_TYPE>();
    }

    zerlin::testing::ScopedDataRoot root_;
};

TEST_F(SingerHandleTest, RepeatedIdsAndSingersWithoutFontAreDropped) {
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    handle()->LoadSingerByUserJsonData(Singers(QStringLiteral(R"([
        {"id": "%1", "font": "f", "name": "first"},
        {"id": "%1", "font": "f", "name": "second", "track_image_url": "https://cdn/x/abc.png"},
        {"id": "%2", "name": "no font", "track_image_url": "https://cdn/x/def.png"}])")
                                                   .arg(Id("a"), Id("b"))));
    // Of two entries with the same id the earlier one stays, and the later one does not overwrite
    // its name.
    const auto singer = SingerList::GetInstance()->FindSinger(Id("a"));
    ASSERT_NE(singer, nullptr);
    EXPECT_EQ(singer->name(), QStringLiteral("first"));
    EXPECT_EQ(SingerList::GetInstance()->FindSinger(Id("b")), nullptr);
    EXPECT_TRUE(downloads.isEmpty()) << "the first has no image address; the others are not added";
}

TEST_F(SingerHandleTest, TrackImageIsKeptWhenItsMd5MatchesElseReplaced) {
    const QString md5 = Md5Of(kImage);
    Write(HeadImg(md5 + ".png"), kImage);
    const QString stale_md5 = Md5Of("newer image");
    // The file name promises the checksum of "newer image" while the content is something else,
    // which is what an outdated cache file looks like.
    Write(HeadImg(stale_md5 + ".png"), "an older image");

    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    QSignalSpy announced(handle(), &SingerHandle::SnPreparedSingerAvatarSuccess);
    handle()->LoadSingerByUserJsonData(Singers(QStringLiteral(R"([
        {"id": "%1", "font": "f", "track_image_url": "https://cdn/x/%2.png"},
        {"id": "%3", "font": "f", "track_image_url": "https://cdn/y/%4.png"}])")
                                                   .arg(Id("valid"), md5, Id("stale"), stale_md5)));
    // Loading alone announces nothing, neither for the image found valid nor for the one still to
    // be fetched.
    EXPECT_TRUE(announced.isEmpty());
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.at(0).at(0).toString(), QStringLiteral("https://cdn/y/%1.png").arg(stale_md5));
    EXPECT_EQ(downloads.at(0).at(1).toString(), HeadImg(stale_md5 + ".png"));
    EXPECT_EQ(TypeOf(downloads.at(0)), NetworkProvider::DOWNLOAD_SINGER_AVATAR);
    EXPECT_EQ(downloads.at(0).at(3).toString(), Id("stale"));
    EXPECT_FALSE(QFileInfo::exists(HeadImg(stale_md5 + ".png"))) << "the stale file is deleted first";
    EXPECT_TRUE(QFileInfo::exists(HeadImg(md5 + ".png")));
}

// An empty track-image address used to make the step delete and download into "HeadImg" itself.
TEST_F(SingerHandleTest, ImageStepsWithoutACacheFileDoNothing) {
    const QString folder = zerlin::AppPaths::HeadImgDir();
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    // Addresses that give no usable file name: an empty one, two that end in a slash and so have
    // nothing after it, and one whose last part holds backslashes and ".." steps (each doubled
    // backslash is a single one once the JSON is read).
    handle()->LoadSingerByUserJsonData(Singers(QStringLiteral(R"([
        {"id": "%1", "font": "f", "track_image_url": ""},
        {"id": "%2", "font": "f", "track_image_url": "https://cdn/x/a\\..\\..\\b.png", "track_image_original": "https://cdn/../",
         "metadata": {"track-background": "https://cdn/x/"}}])")
                                                   .arg(Id("empty"), Id("unsafe"))));
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_NE(SingerList::GetInstance()->FindSinger(Id("empty")), nullptr) << "the singer itself is still listed";
}

TEST_F(SingerHandleTest, BackgroundAndOriginalImagesFollowTheirOwnRules) {
    const QString original_md5 = Md5Of("whatever");
    // The name is a checksum the content does not have. The track image rule would replace such a
    // file; the original image rule goes by its existence.
    Write(HeadImg(original_md5 + ".png"), "content that does not match");
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    handle()->LoadSingerByUserJsonData(Singers(QStringLiteral(R"([
        {"id": "%1", "font": "f", "track_image_url": "https://cdn/a/t1.png"},
        {"id": "%2", "font": "f", "track_image_url": "https://cdn/a/t2.png",
         "track_image_original": "https://cdn/a/%3.png", "metadata": {"track-background": "https://cdn/a/bg.png"}},
        {"id": "%4", "font": "f", "track_image_url": "https://cdn/a/t3.png",
         "track_image_original": "https://cdn/a/o3.png"}])")
                                                   .arg(Id("plain"), Id("cached-original"), original_md5, Id("new-original"))));
    // The types in the order requested: 1 is the avatar, 2 the track background and 3 the original
    // image. Singers are handled in list order, and the avatar comes first for each.
    QList<int> types;
    for (const auto& request : downloads) {
        types.append(TypeOf(request));
    }
    // plain: avatar only; cached original: avatar and background, the cached original kept
    // whatever its content; new original: avatar and original.
    EXPECT_EQ(types, (QList<int>{1, 1, 2, 1, 3}));
    EXPECT_TRUE(QFileInfo::exists(HeadImg(original_md5 + ".png")));
}

TEST_F(SingerHandleTest, FavouritesAreMarkedAndAddSingerKeepsIdsUnique) {
    // Stored before the load, because a singer is marked as a favourite while it is being added.
    bus()->SetSetting("singer", "singer_collect", QStringList{Id("fav"), Id("added")});
    handle()->LoadSingerByUserJsonData(
        Singers(QStringLiteral(R"([{"id": "%1", "font": "f"}, {"id": "%2", "font": "f"}])").arg(Id("fav"), Id("other"))));
    EXPECT_TRUE(SingerList::GetInstance()->FindSinger(Id("fav"))->is_collected());
    EXPECT_FALSE(SingerList::GetInstance()->FindSinger(Id("other"))->is_collected());

    // The catalogue still holds singers of earlier tests, so the check is on the growth, not on
    // the total.
    const int before = SingerList::GetInstance()->Count();
    for (int i = 0; i < 2; ++i) {
        // A new object in each round with the same id: the second is turned away by its id, not by
        // its address.
        auto singer = std::make_shared<zerlin::AISinger>();
        singer->set_id(Id("added"));
        handle()->AddSinger(singer);
    }
    EXPECT_EQ(SingerList::GetInstance()->Count(), before + 1);
    EXPECT_TRUE(SingerList::GetInstance()->FindSinger(Id("added"))->is_collected());
}

TEST_F(SingerHandleTest, DownloadAnswersOfOtherTypesAreIgnored) {
    QSignalSpy avatar(handle(), &SingerHandle::SnPreparedSingerAvatarSuccess);
    QSignalSpy background(handle(), &SingerHandle::SnPreparedSingerTrackBgSuccess);
    QSignalSpy original(handle(), &SingerHandle::SnPreparedSingerTrackOriginalSuccess);
    // Runs through every type from 0 up to the last one used here. The id carries the type's
    // number, so the single announcement in each spy also shows which type caused it.
    for (int type = 0; type <= NetworkProvider::DOWNLOAD_AI_TAG_AUDIO; ++type) {
        emit bus()->SnRepDownloadSuccessByNet(QString(), QString(), static_cast<NetworkProvider::DOWNLOAD_TYPE>(type),
                                              QStringLiteral("s%1").arg(type));
    }
    ASSERT_EQ(avatar.size(), 1);
    EXPECT_EQ(avatar.at(0).at(0).toString(), QStringLiteral("s1"));
    ASSERT_EQ(background.size(), 1);
    EXPECT_EQ(background.at(0).at(0).toString(), QStringLiteral("s2"));
    ASSERT_EQ(original.size(), 1);
    EXPECT_EQ(original.at(0).at(0).toString(), QStringLiteral("s3"));

    // Set up after the successful answers, so that it sees the log lines of the failures alone.
    zerlin::testing::QtLogCapture log;
    for (int type = 0; type <= NetworkProvider::DOWNLOAD_AI_TAG_AUDIO; ++type) {
        emit bus()->SnRepDownloadFailByNet(QString(), QStringLiteral("timeout"),
                                           static_cast<NetworkProvider::DOWNLOAD_TYPE>(type), QString());
    }
    // One line for each of the three singer image types; failures of the other types are left to
    // others.
    EXPECT_EQ(log.Matching(QStringLiteral("LOG_CAT_NETWORK")).size(), 3);
    EXPECT_EQ(log.Matching(QStringLiteral("下载歌手背景失败：timeout")).size(), 1);
}

}  // namespace
