// The local REST stand-in in this process, asked with plain HTTP as the editor and a browser would.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <JlCompress.h>

#include <memory>

#include "rest_standin/rest_standin.h"
#include "rest_standin/standin_banner.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

namespace {

using zerlin::standin::RestStandin;

constexpr char kAppId[] = "0123456789abcdef0123456789abcdef";
constexpr char kAnonymous[] = "/openapi/music/basic/oauth2/login/anonymous";
constexpr char kQrKey[] = "/openapi/music/basic/user/oauth2/qrcodekey/get/v2";
constexpr char kQrResult[] = "/openapi/music/basic/oauth2/device/login/qrcode/get";

struct Reply {
    int status = 0;
    QByteArray location;
    QByteArray body;
    const QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

class RestStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin_.Listen(0));
        network_.setProxy(QNetworkProxy::NoProxy);
    }

    Reply Send(const QByteArray& method, const QString& path_and_query, const QByteArray& body = {},
               const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest request(QUrl(standin_.BaseUrl() + path_and_query));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)) << path_and_query.toStdString();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
                reply->readAll()};
    }
    Reply Get(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        return Send("GET", path, {}, headers);
    }

    /// A signed-looking open-API form: the stand-in checks the fields, not the signature.
    static QByteArray Form(const QJsonObject& biz, const QString& token, const QMap<QString, QString>& changes = {}) {
        QMap<QString, QString> fields{{"appId", kAppId},
                                      {"signType", "RSA_SHA256"},
                                      {"timestamp", "1765700000000"},
                                      {"device", R"({"os": "openapi"})"},
                                      {"bizContent", QString::fromUtf8(QJsonDocument(biz).toJson())},
                                      {"sign", "not%2Bchecked"}};
        if (!token.isEmpty()) {
            fields.insert("accessToken", token);
        }
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isNull()) {
                fields.remove(it.key());
            } else {
                fields.insert(it.key(), it.value());
            }
        }
        QUrlQuery query;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        }
        return query.toString(QUrl::FullyEncoded).toLatin1();
    }
    Reply PostForm(const char* path, const QByteArray& form) {
        return Send("POST", QString::fromLatin1(path), form,
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    }
    QString AnonymousToken() {
        return PostForm(kAnonymous, Form({{"clientId", kAppId}}, {})).Json()["data"]["accessToken"].toString();
    }

    QStringList log_;
    RestStandin standin_{[this](const QString& line) { log_.append(line); }};
    QNetworkAccessManager network_;
};

const QRegularExpression kTokenPair(
    QStringLiteral("^/\\?token=(ma-[0-9a-f]{32})&rt=(mr-[0-9a-f]{32})$"));

TEST_F(RestStandinTest, BrowserLoginRedirectsOnlyToTheEditorsListenerOnThisMachine) {
    struct Case {
        const char* redirect;   // nullptr: no redirect item at all
        const char* target;     // nullptr: refused with 400
    };
    const Case cases[] = {
        {"http://localhost:12345", "http://localhost:12345"},
        {"http://127.0.0.1:65533/", "http://127.0.0.1:65533"},
        {"http://evil.example:12345", nullptr},
        {"http://localhost:12345@evil.example", nullptr},
        {"https://localhost:12345", nullptr},
        {"http://localhost:70000", nullptr},
        {"http://localhost", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect ? c.redirect : "(none)");
        const Reply reply = Get(c.redirect ? QStringLiteral("/union/login/?redirect=") + c.redirect
                                           : QStringLiteral("/union/login/"));
        if (!c.target) {
            EXPECT_EQ(reply.status, 400);
            EXPECT_TRUE(reply.location.isEmpty());
            continue;
        }
        ASSERT_EQ(reply.status, 302);
        const QString location = QString::fromLatin1(reply.location);
        ASSERT_TRUE(location.startsWith(QLatin1String(c.target))) << reply.location.toStdString();
        const auto pair = kTokenPair.match(location.mid(qsizetype(strlen(c.target))));
        ASSERT_TRUE(pair.hasMatch()) << reply.location.toStdString();
        // The pair the browser brings back logs in, and its refresh token renews it.
        const QJsonObject login = Get(QStringLiteral("/union/login/") + pair.captured(1)).Json();
        EXPECT_EQ(login["singers"].toArray().size(), 4);
        EXPECT_TRUE(Get(QStringLiteral("/union/refresh/") + pair.captured(2)).Json()["data"]["refreshToken"]
                        .toString().startsWith("mr-"));
    }
}

TEST_F(RestStandinTest, OwnServiceAcceptsOnlyTheTokensItHandsOut) {
    const QString hex(32, QLatin1Char('a'));
    const QJsonObject login = Get(QStringLiteral("/union/login/ma-") + hex).Json();
    const QByteArray own_refresh = login["refresh_token"].toString().toLatin1();
    struct Case {
        QString path;
        QByteArray bearer;
        int status;
    };
    const Case cases[] = {
        {"/union/login/ma-" + hex, {}, 200},
        {"/union/login/mr-" + hex, {}, 401},
        {"/union/login/ma-" + hex.left(31), {}, 401},
        {"/union/refresh/mr-" + hex, {}, 200},
        {"/union/refresh/ma-" + hex, {}, 401},
        {"/account/refresh", "Bearer " + own_refresh, 200},
        {"/account/refresh", "Bearer ", 401},
        {"/account/refresh", "Bearer ma-" + hex.toLatin1(), 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.bearer.toStdString());
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!c.bearer.isEmpty()) {
            headers.append({"authorization", c.bearer});
        }
        EXPECT_EQ(Get(c.path, headers).status, c.status);
    }
    // The login reply has what the account needs: both tokens, the user, one chatter, four singers.
    EXPECT_TRUE(login["access_token"].toString().startsWith("oa-"));
    EXPECT_FALSE(login["user"]["name"].toString().isEmpty());
    EXPECT_FALSE(login["user"]["unionId"].toString().isEmpty());
    EXPECT_EQ(login["chatters"].toArray().size(), 1);
}

TEST_F(RestStandinTest, EveryRequestIsLoggedWithItsTokensHiddenAndUnknownPathsGet404) {
    const QString token = QStringLiteral("ma-") + QString(32, QLatin1Char('7'));
    const QString refresh = QStringLiteral("mr-") + QString(32, QLatin1Char('8'));
    ASSERT_EQ(Get(QStringLiteral("/union/login/") + token).status, 200);
    ASSERT_EQ(Get(QStringLiteral("/union/refresh/") + refresh).status, 200);
    EXPECT_EQ(Get(QStringLiteral("/no/such/path")).status, 404);
    EXPECT_EQ(Get(QStringLiteral("/utils")).status, 404);
    EXPECT_EQ(Get(QStringLiteral("/chatter/chat")).status, 405);
    EXPECT_EQ(log_, (QStringList{"GET /union/login/*** 200", "GET /union/refresh/*** 200",
                                 "GET /no/such/path 404 (unknown path)", "GET /utils 404 (unknown path)",
                                 "GET /chatter/chat 405"}));
}

// A task is unknown until its audio is uploaded, then done at once: separation gives the upload
// back as the vocals and silence of the same shape as the accompaniment, vocal-to-MIDI a melody.
TEST_F(RestStandinTest, AudioTasksAreDoneOnceTheirAudioIsUploaded) {
    const QByteArray audio = QByteArrayLiteral("RIFF....WAVEfmt ................data\x04\x00\x00\x00\x11\x22\x33\x44");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(audio, QCryptographicHash::Md5).toHex());
    const QString split = QStringLiteral("/utils/?task=wavsplit&file_hash=") + md5 + QStringLiteral("&file_format=wav");
    const QString midi = QStringLiteral("/utils/?task=wav2midi&file_hash=") + md5 + QStringLiteral("&file_format=");
    EXPECT_EQ(Get(split).Json()["status"].toInt(), 404);

    const QByteArray boundary = "b0undary";
    const QByteArray form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"v.wav\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n" + audio + "\r\n--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"task\"\r\n\r\nwavsplit\r\n--" + boundary +
                            "--\r\n";
    EXPECT_EQ(Send("POST", QStringLiteral("/utils/"), form,
                   {{"Content-Type", "multipart/form-data; boundary=" + boundary}}).status, 200);

    const QJsonObject done = Get(split).Json();
    ASSERT_EQ(done["status"].toInt(), 200);
    const QUrl vocals(done["message"]["vocals_url"].toString());
    const QUrl accompaniment(done["message"]["accompany_url"].toString());
    EXPECT_EQ(Get(vocals.path()).body, audio);
    const QByteArray silent = Get(accompaniment.path()).body;
    EXPECT_EQ(silent.size(), audio.size());
    EXPECT_TRUE(silent.endsWith(QByteArray(4, '\0')));

    const QJsonObject converted = Get(midi).Json();
    ASSERT_EQ(converted["status"].toInt(), 200);
    const QJsonObject result = Get(QUrl(converted["message"]["file_url"].toString()).path()).Json();
    EXPECT_TRUE(QByteArray::fromBase64(result["file_midi"].toString().toLatin1()).startsWith("MThd"));
}

TEST_F(RestStandinTest, OpenApiChecksTheFormFieldsButNotTheSignature) {
    const QJsonObject anonymous{{"clientId", kAppId}};
    struct Case {
        const char* name;
        QByteArray content_type;
        QMap<QString, QString> changes;   // a null value removes the field
        QJsonObject biz;
        bool accepted;
    };
    const Case cases[] = {
        {"complete", "application/x-www-form-urlencoded", {}, anonymous, true},
        {"empty sign", "application/x-www-form-urlencoded", {{"sign", ""}}, anonymous, true},
        {"no sign", "application/x-www-form-urlencoded", {{"sign", QString()}}, anonymous, false},
        {"no appId", "application/x-www-form-urlencoded", {{"appId", QString()}}, anonymous, false},
        {"other signType", "application/x-www-form-urlencoded", {{"signType", "MD5"}}, anonymous, false},
        {"timestamp not a number", "application/x-www-form-urlencoded", {{"timestamp", "now"}}, anonymous, false},
        {"device not JSON", "application/x-www-form-urlencoded", {{"device", "pc"}}, anonymous, false},
        {"clientId not the appId", "application/x-www-form-urlencoded", {}, {{"clientId", "other"}}, false},
        {"JSON body", "application/json", {}, anonymous, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = Send("POST", kAnonymous, Form(c.biz, {}, c.changes), {{"Content-Type", c.content_type}});
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Json()["code"].toInt(), c.accepted ? 200 : 400) << reply.body.toStdString();
        EXPECT_EQ(reply.Json()["data"]["accessToken"].toString().startsWith("an-"), c.accepted);
    }
}

TEST_F(RestStandinTest, QrCodeFitsTheDialogsSymbolAndIsConfirmedAtItsFirstPoll) {
    const QString token = AnonymousToken();
    ASSERT_TRUE(token.startsWith("an-"));
    const QJsonObject key_request{{"type", 2}, {"expiredKey", "300"}};
    EXPECT_EQ(PostForm(kQrKey, Form(key_request, {})).Json()["code"].toInt(), 400) << "needs the anonymous token";
    EXPECT_EQ(PostForm(kQrKey, Form({{"type", 1}, {"expiredKey", "300"}}, token)).Json()["code"].toInt(), 400);
    const QJsonObject qr = PostForm(kQrKey, Form(key_request, token)).Json();
    ASSERT_EQ(qr["code"].toInt(), 200);
    const QString url = qr["data"]["qrCodeUrl"].toString();
    const QString key = qr["data"]["uniKey"].toString();
    ASSERT_FALSE(key.isEmpty());
    // The base address is at most "http://127.0.0.1:65535": the longest port still fits 44 bytes.
    EXPECT_LE(url.toUtf8().size() - standin_.BaseUrl().size() + int(strlen("http://127.0.0.1:65535")), 44) << url.toStdString();

    const auto poll = [&](const QString& with_key, const QString& with_token) -> const QJsonObject {
        return PostForm(kQrResult, Form({{"key", with_key}, {"clientId", kAppId}}, with_token)).Json();
    };
    EXPECT_EQ(poll(key, QString())["code"].toInt(), 400);
    const QJsonObject first = poll(key, token);
    EXPECT_EQ(first["code"].toInt(), 200);
    EXPECT_EQ(first["data"]["status"].toInt(), 803);
    EXPECT_TRUE(first["data"]["accessToken"]["accessToken"].toString().startsWith("ma-"));
    EXPECT_TRUE(first["data"]["accessToken"]["refreshToken"].toString().startsWith("mr-"));
    EXPECT_EQ(poll(key, token)["data"]["status"].toInt(), 800) << "a code is used once";
    EXPECT_EQ(poll(QStringLiteral("0123456789abcdef"), token)["data"]["status"].toInt(), 800);
}

TEST_F(RestStandinTest, EveryFileIsServedUnderItsOwnMd5AndIsTheSameEveryRun) {
    const QHash<QByteArray, QString> digests = standin_.FileDigests();
    ASSERT_FALSE(digests.isEmpty());
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const Reply reply = Get(QString::fromLatin1(it.key()));
        ASSERT_EQ(reply.status, 200);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(reply.body, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(md5, it.value());
        EXPECT_TRUE(it.key().contains('/' + md5.toLatin1() + '.'));
    }
    // Another start draws the same pictures and sounds, so the editor's cache stays valid.
    const RestStandin again([](const QString&) {});
    EXPECT_EQ(again.FileDigests(), digests);
}

// The home page's banner could not be seen under `make run`: the update check named no event.
TEST_F(RestStandinTest, TheUpdateCheckNamesOneBannerWhosePictureAndProjectAreServed) {
    const QJsonArray events = Get(QStringLiteral("/version/update")).Json()["events"].toArray();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject event = events[0].toObject();
    const QString name = event["zrlp_name"].toString();
    EXPECT_EQ(name, QStringLiteral("zerlin_banner_demo"));

    const Reply picture = Get(QUrl(event["image"].toString()).path());
    ASSERT_EQ(picture.status, 200);
    QImage image;
    ASSERT_TRUE(image.loadFromData(picture.body, "PNG"));
    EXPECT_EQ(image.size(), QSize(180, 290)) << "the banner's picture area";

    const Reply archive = Get(QUrl(event["zrlp_uri"].toString()).path());
    ASSERT_EQ(archive.status, 200);
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(archive.body, QCryptographicHash::Md5).toHex()),
              event["zrlp_md5"].toString());
    // Unpacked as the editor does, the project lies in a folder of the event's name.
    QTemporaryDir dir;
    const QString zip = dir.filePath(name + QStringLiteral(".zip"));
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archive.body);
    file.close();
    const QString project = name + QLatin1Char('/') + name + QStringLiteral(".zrlp3");
    EXPECT_EQ(JlCompress::extractDir(zip, dir.path()), QStringList{dir.filePath(project)});
    zerlin::WorksParseError error(-1);
    const auto work = zerlin::ProjectFileManager().OpenProject(dir.filePath(project), &error);
    ASSERT_NE(work, nullptr) << error.code();
    ASSERT_EQ(work->GetTrackCount(), 1);
    const auto track = std::dynamic_pointer_cast<zerlin::SingTrack>(work->GetTrack(0));
    ASSERT_NE(track, nullptr);
    const auto pattern = std::dynamic_pointer_cast<zerlin::SingPattern>(track->GetPattern(0));
    ASSERT_EQ(pattern->GetNoteCount(), 8);
    EXPECT_EQ(pattern->GetNote(0)->lyric(), QStringLiteral("欢"));
    EXPECT_EQ(pattern->GetNote(0)->pronouncing(), QStringLiteral("huan"));
    // Made again at the next start, the archive is the same, so the editor fetches it once.
    EXPECT_EQ(zerlin::standin::MakeBanner().archive_zip, archive.body);
}

// A built-in work whose singer the catalogue lacks renders nothing but red notes under `make run`.
TEST_F(RestStandinTest, EveryBuiltInWorkAndTheBannerSingWithACatalogueSinger) {
    const auto location = Get(QStringLiteral("/union/login/?redirect=http://localhost:12345")).location;
    const auto pair = kTokenPair.match(QString::fromLatin1(location).mid(qsizetype(strlen("http://localhost:12345"))));
    ASSERT_TRUE(pair.hasMatch()) << location.toStdString();
    QSet<QString> catalogue;
    for (const QJsonValue& singer : Get(QStringLiteral("/union/login/") + pair.captured(1)).Json()["singers"].toArray()) {
        catalogue.insert(singer["id"].toString());
    }
    ASSERT_EQ(catalogue.size(), 4);

    QTemporaryDir dir;
    QFile banner(dir.filePath(QStringLiteral("banner.zip")));
    ASSERT_TRUE(banner.open(QIODevice::WriteOnly));
    banner.write(zerlin::standin::MakeBanner().archive_zip);
    banner.close();
    QStringList projects;
    for (const QString& zip : {QStringLiteral(ZERLIN_TEMPLATES_ZIP), banner.fileName()}) {
        for (const QString& file : JlCompress::extractDir(zip, dir.path())) {
            if (file.endsWith(QLatin1String(".zrlp3"))) {
                projects.append(file);
            }
        }
    }
    EXPECT_EQ(projects.size(), 9);  // eight built-in works and the banner's
    for (const QString& project : projects) {
        SCOPED_TRACE(project.toStdString());
        zerlin::WorksParseError error(-1);
        const auto work = zerlin::ProjectFileManager().OpenProject(project, &error);
        ASSERT_NE(work, nullptr) << error.code();
        int sung = 0;
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            if (const auto track = std::dynamic_pointer_cast<zerlin::SingTrack>(work->GetTrack(i))) {
                EXPECT_TRUE(catalogue.contains(track->singer_id())) << track->singer_id().toStdString();
                ++sung;
            }
        }
        EXPECT_GE(sung, 1);
    }
}

TEST_F(RestStandinTest, MaterialsFollowTheTypeAndDescribeTheirFiles) {
    const QHash<QByteArray, QString> digests = standin_.FileDigests();
    const auto sounds = [&](const QString& type) {
        return Get(QStringLiteral("/union/sounds?type=") + type).Json()["sounds"].toArray();
    };
    EXPECT_EQ(sounds(QString()).size(), 4);
    EXPECT_EQ(sounds(QStringLiteral("bgm")).size(), 0);
    for (const QString& type : {QStringLiteral("beat"), QStringLiteral("flow")}) {
        const QJsonArray list = sounds(type);
        ASSERT_EQ(list.size(), 2) << type.toStdString();
        for (const QJsonValue& value : list) {
            const QJsonObject material = value.toObject();
            const QJsonObject metadata = material["metadata"].toObject();
            EXPECT_EQ(material["type"].toString(), type);
            const Reply main = Get(QUrl(material["url"].toString()).path());
            EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(main.body, QCryptographicHash::Md5).toHex()),
                      metadata["md5"].toString());
            EXPECT_EQ(main.body.size(), metadata["file_size"].toInt());
            EXPECT_TRUE(main.body.startsWith(type == "flow" ? "MThd" : "RIFF"));
            const Reply sample = Get(QUrl(material["sample_url"].toString()).path());
            EXPECT_TRUE(sample.body.startsWith("RIFF"));
            EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(sample.body, QCryptographicHash::Md5).toHex()),
                      metadata["sample_md5"].toString());
        }
    }
}

TEST_F(RestStandinTest, RefusesConnectionsToAnyAddressButTheLoopback) {
    QList<QHostAddress> others{QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            others.append(address);   // this machine's own address: nothing leaves it
        }
    }
    for (const QHostAddress& address : others) {
        SCOPED_TRACE(address.toString().toStdString());
        QTcpSocket socket;
        socket.connectToHost(address, standin_.Port());
        EXPECT_FALSE(socket.waitForConnected(3000));
        EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
    }
    QTcpSocket loopback;
    loopback.connectToHost(QHostAddress(QHostAddress::LocalHost), standin_.Port());
    EXPECT_TRUE(loopback.waitForConnected(3000));
}

}  // namespace
