/*
 * Checks which file AITagControl announces through SnTagPath: a copy named after the published
 * MD5, or the fixed local clip when there is no usable copy. The tests set the URL and MD5, call
 * RequestTagPath, and watch the path signal and the download request that goes out through
 * ModelProvider. No network runs: the tests emit the provider's success and failure signals
 * themselves. TearDown destroys both singletons, so a URL or MD5 does not carry over to the next
 * test.
 */
#include "audio/ai_tag_control.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/app_paths.h"

using zerlin::AITagControl;
using zerlin::ModelProvider;
using zerlin::NetworkProvider;

namespace {

constexpr char kUrl[] = "https://cdn.pellora.example/tag/tag.mp3";

QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

class AITagControlTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The control goes first because it listens to the provider, and both go while root_, a
        // fixture member, still exists.
        zerlin::Singleton<AITagControl>::DestroyInstance();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    AITagControl* control() { return AITagControl::GetInstance(); }
    ModelProvider* bus() { return ModelProvider::GetInstance(); }
    QString TagFolder() const { return zerlin::AppPaths::AiTagDir(); }
    QString Local() const { return QDir(TagFolder()).filePath("ai_tag_audio.mp3"); }

    // Returns void because ASSERT_TRUE needs it; a failed open ends only this helper, not the
    // test. Existing content is replaced, and the file is closed on return, so the control reads
    // the full bytes.
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    zerlin::testing::ScopedDataRoot root_;
};

TEST_F(AITagControlTest, WithoutAPublishedClipTheLocalOneIsUsedAtOnce) {
    QSignalSpy paths(control(), &AITagControl::SnTagPath);
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    control()->setTagUrl(kUrl);
    control()->RequestTagPath();
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.first().at(0).toString(), Local());
    EXPECT_TRUE(downloads.isEmpty());
}

TEST_F(AITagControlTest, AMatchingCopyIsUsedAndAStaleOneReplacedByADownload) {
    const QByteArray clip("published clip");
    const QString md5 = Md5(clip);
    const QString copy = QDir(TagFolder()).filePath(md5 + ".mp3");
    Write(copy, clip);
    control()->setTagUrl(kUrl);
    control()->setTagMd5(md5);

    QSignalSpy paths(control(), &AITagControl::SnTagPath);
    QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
    control()->RequestTagPath();
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.takeFirst().at(0).toString(), copy);
    EXPECT_TRUE(downloads.isEmpty());

    // The name still carries the old hash while the content no longer matches it, which marks the
    // copy as stale. No path is announced until the download is answered.
    Write(copy, "damaged");
    control()->RequestTagPath();
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the stale copy is deleted";
    ASSERT_EQ(downloads.count(), 1);
    const QList<QVariant> request = downloads.first();
    EXPECT_EQ(request.at(0).toString(), kUrl);
    EXPECT_EQ(request.at(1).toString(), copy);
    EXPECT_EQ(request.at(2).value<NetworkProvider::DOWNLOAD_TYPE>(), NetworkProvider::DOWNLOAD_AI_TAG_AUDIO);
    EXPECT_EQ(request.at(3).toString(), md5);

    // Answers of other downloads are not ours.
    Write(copy, clip);
    // The copy is good again, so only the reply itself can be the reason for silence. The first
    // differs from the awaited one in its MD5, the second in its type, and the third is a failure
    // of another type, which must not trigger the fallback.
    emit bus()->SnRepDownloadSuccessByNet(kUrl, copy, NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, Md5("older"));
    emit bus()->SnRepDownloadSuccessByNet(kUrl, copy, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO, md5);
    emit bus()->SnRepDownloadFailByNet(kUrl, "timeout", NetworkProvider::DOWNLOAD_EVENT_IMAGE, md5);
    EXPECT_TRUE(paths.isEmpty());

    emit bus()->SnRepDownloadSuccessByNet(kUrl, copy, NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, md5);
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.takeFirst().at(0).toString(), copy);
}

TEST_F(AITagControlTest, FailedOrWrongDownloadsFallBackToTheLocalClip) {
    const QString md5 = Md5("the real clip");
    const QString copy = QDir(TagFolder()).filePath(md5 + ".mp3");
    control()->setTagUrl(kUrl);
    control()->setTagMd5(md5);
    QSignalSpy paths(control(), &AITagControl::SnTagPath);

    // No RequestTagPath comes before this reply: the control acts on its type and MD5, without an
    // open request.
    emit bus()->SnRepDownloadFailByNet(kUrl, "timeout", NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, md5);
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.takeFirst().at(0).toString(), Local());

    // Content that does not match the announced MD5 is deleted, never used.
    Write(copy, "something else");
    emit bus()->SnRepDownloadSuccessByNet(kUrl, copy, NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, md5);
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.takeFirst().at(0).toString(), Local());
    EXPECT_FALSE(QFileInfo::exists(copy));

    // A success naming another file is not used and that file is left alone.
    const QString elsewhere = QDir(root_.path()).filePath("elsewhere.mp3");
    Write(elsewhere, "the real clip");
    // The content has the announced MD5, so the path is the sole reason to refuse it.
    emit bus()->SnRepDownloadSuccessByNet(kUrl, elsewhere, NetworkProvider::DOWNLOAD_AI_TAG_AUDIO, md5);
    ASSERT_EQ(paths.count(), 1);
    EXPECT_EQ(paths.takeFirst().at(0).toString(), Local());
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(AITagControlTest, UnsafeMd5OrSuffixNeverBecomesAPath) {
    // A file where "../x" + ".mp3" would point from the tag folder.
    const QString outside = QDir(root_.path()).filePath("x.mp3");
    Write(outside, "keep me");
    struct Case {
        const char* url;
        const char* md5;
    };
    const QString good_md5 = Md5("clip");
    // Case keeps bare pointers, so these arrays need names that live as long as the loop; a
    // temporary's constData() would dangle.
    const QByteArray good = good_md5.toLatin1();
    const QByteArray good_then_line_break = good + "\n";
    // The MD5 rows climb out of the folder, end in a non-hex letter, have 33 digits, or carry a
    // trailing line break that a loose end-of-line match would let through. The URL rows pair a
    // good MD5 with a suffix holding an encoded line break, a query with slashes, and no suffix.
    const Case cases[] = {
        {kUrl, "../x"},
        {kUrl, "0123456789abcdef0123456789abcdeg"},
        {kUrl, "0123456789abcdef0123456789abcdef0"},
        {kUrl, good_then_line_break.constData()},
        {"https://cdn.pellora.example/tag/tag.mp3%0A", good.constData()},
        {"https://cdn.pellora.example/tag/tag.mp3?v=/../../x", good.constData()},
        {"https://cdn.pellora.example/tag", good.constData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.md5);
        control()->setTagUrl(c.url);
        control()->setTagMd5(c.md5);
        QSignalSpy paths(control(), &AITagControl::SnTagPath);
        QSignalSpy downloads(bus(), &ModelProvider::SnReqDownloadFileByNet);
        control()->RequestTagPath();
        ASSERT_EQ(paths.count(), 1);
        EXPECT_EQ(paths.first().at(0).toString(), Local());
        EXPECT_TRUE(downloads.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(outside)) << "nothing outside the tag folder is deleted";
}

}  // namespace
