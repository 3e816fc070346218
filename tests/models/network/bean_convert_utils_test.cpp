// The converters of the service's JSON answers into records.
#include "models/network/bean_convert_utils.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/account/user_account.h"
#include "models/network/app_update_info.h"
#include "models/network/chat_info.h"
#include "models/network/debug_server_info.h"
#include "models/network/material_data.h"
#include "support/qt_log_capture.h"

namespace {

using zerlin::BeanConvertUtils;
using zerlin::ChatInfo;

// An HTML error page, as a gateway sends it in place of the service's answer; no JSON parser
// accepts it.
const QString kNotJson = QStringLiteral("<html>502 Bad Gateway</html>");

TEST(BeanConvertUtils, AnswerThatIsNotJsonGivesEmptyResultsAndOneLinePerOpenApiConverter) {
    zerlin::testing::QtLogCapture log;
    auto chat = std::make_shared<ChatInfo>();
    const auto kept = chat;
    EXPECT_FALSE(BeanConvertUtils::JStr2ChatInfo(chat, kNotJson));
    // A failed parse must leave the caller's shared pointer on the same object.
    EXPECT_EQ(chat, kept);
    const auto update = BeanConvertUtils::JStr2AppUpdateInfo(kNotJson);
    // This converter answers an empty record instead of null, so a caller can read events() and
    // release() without a check.
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->events().isEmpty());
    EXPECT_TRUE(update->release().url().isEmpty());
    EXPECT_FALSE(update->release().date().isValid());
    EXPECT_TRUE(BeanConvertUtils::JStr2MaterialDatas(kNotJson).isEmpty());
    EXPECT_TRUE(BeanConvertUtils::JStr2AiTagLabel(kNotJson).empty());
    EXPECT_TRUE(BeanConvertUtils::JStr2TaskFileUrl(kNotJson).isEmpty());
    EXPECT_TRUE(BeanConvertUtils::JStr2TaskAccompanyUrl(kNotJson).isEmpty());
    EXPECT_TRUE(BeanConvertUtils::JStr2TaskVocalsUrl(kNotJson).isEmpty());
    QList<std::shared_ptr<zerlin::DebugServerInfo>> servers;
    EXPECT_FALSE(BeanConvertUtils::JStr2DebugServerInfos(servers, kNotJson));
    // Placed between the two groups: nothing so far may log under this category, so the three
    // lines counted below belong to the three open-API converters, in call order.
    EXPECT_TRUE(log.Matching(QStringLiteral("LOG_CAT_JSON")).isEmpty());

    // The preset values "kept" and -7 are ones no converter would reset to, so a write on the
    // failure path would show.
    QString token = QStringLiteral("kept");
    QString url = QStringLiteral("kept");
    QString key = QStringLiteral("kept");
    QString message = QStringLiteral("kept");
    int status = -7;
    EXPECT_FALSE(BeanConvertUtils::JStr2MaroviaAnonymous(kNotJson, token));
    EXPECT_FALSE(BeanConvertUtils::JStr2MaroviaQRCode(kNotJson, url, key));
    EXPECT_FALSE(BeanConvertUtils::JStr2MaroviaQRReuslt(kNotJson, message, status));
    const QStringList lines = log.Matching(QStringLiteral("LOG_CAT_JSON"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Marovia匿名登录失败：") + kNotJson));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("获取Marovia二维码失败：")));
    EXPECT_EQ(token, QStringLiteral("kept"));
    EXPECT_EQ(url, QStringLiteral("kept"));
    EXPECT_EQ(status, -7);
}

struct CodeCase {
    const char* answer;
    bool ok;
};

TEST(BeanConvertUtils, OpenApiCodeMustBeTheNumber200) {
    // The code is compared as a JSON number: 200 passes, while the text "200", another number and
    // a missing code are refused. Both converters run on each answer and take their own fields
    // from "data".
    const CodeCase cases[] = {
        {R"({"code": 200, "data": {"accessToken": "t", "qrCodeUrl": "q", "uniKey": "k"}})", true},
        {R"({"code": "200", "data": {"accessToken": "t", "qrCodeUrl": "q", "uniKey": "k"}})", false},
        {R"({"code": 401, "data": {"accessToken": "t"}})", false},
        {R"({"data": {"accessToken": "t"}})", false},
    };
    for (const CodeCase& c : cases) {
        const QString answer = QString::fromUtf8(c.answer);
        QString token;
        QString url;
        QString key;
        EXPECT_EQ(BeanConvertUtils::JStr2MaroviaAnonymous(answer, token), c.ok) << c.answer;
        EXPECT_EQ(BeanConvertUtils::JStr2MaroviaQRCode(answer, url, key), c.ok) << c.answer;
        // The refused rows still carry a token in "data", so an empty result shows that nothing is
        // copied out when the code is wrong.
        EXPECT_EQ(token, c.ok ? QStringLiteral("t") : QString()) << c.answer;
        EXPECT_EQ(url + key, c.ok ? QStringLiteral("qk") : QString()) << c.answer;
    }
}

TEST(BeanConvertUtils, QrResultStoresThePairOnlyWhenConfirmed) {
    auto* account = zerlin::UserAccount::GetInstance();
    // The account is shared by the whole process; a token left by another test would spoil the
    // isEmpty() check below.
    account->SetMaroviaAccessToken(QString());
    QString message;
    int status = 0;
    // Code 200 says that the query worked, not that the login did. Status 801 returns false but
    // still hands out status and message, so the caller can show how far the scan is.
    EXPECT_FALSE(BeanConvertUtils::JStr2MaroviaQRReuslt(
        QStringLiteral(R"({"code": 200, "data": {"status": 801, "msg": "等待扫码"}})"), message, status));
    EXPECT_EQ(status, 801);
    EXPECT_EQ(message, QStringLiteral("等待扫码"));
    EXPECT_TRUE(account->GetMaroviaAccessToken().isEmpty());

    // With status 803 the field "accessToken" is an object holding the pair, not a text. Both
    // halves go into the account and the result is true.
    EXPECT_TRUE(BeanConvertUtils::JStr2MaroviaQRReuslt(
        QStringLiteral(R"({"code": 200, "data": {"status": 803, "msg": "ok",
                           "accessToken": {"accessToken": "a8", "refreshToken": "r8"}}})"),
        message, status));
    EXPECT_EQ(status, 803);
    EXPECT_EQ(account->GetMaroviaAccessToken(), QStringLiteral("a8"));
    EXPECT_EQ(account->GetMaroviaRefreshToken(), QStringLiteral("r8"));
    // Emptied again for the tests that follow in the same process.
    account->SetMaroviaAccessToken(QString());
    account->SetMaroviaRefreshToken(QString());
}

TEST(BeanConvertUtils, ChatReplyAndFeedbackBody) {
    // Starts as null: on success the converter supplies the record itself.
    std::shared_ptr<ChatInfo> chat;
    ASSERT_TRUE(BeanConvertUtils::JStr2ChatInfo(chat, QStringLiteral(R"({"message": "你好"})")));
    EXPECT_EQ(chat->content(), QStringLiteral("你好"));
    EXPECT_TRUE(chat->trace_id().isEmpty() && chat->message_id().isEmpty() && chat->being_id().isEmpty());
    EXPECT_FALSE(chat->is_self() || chat->is_liked() || chat->is_disliked() || chat->hide_feedback());

    ASSERT_TRUE(BeanConvertUtils::JStr2ChatInfo(
        chat, QStringLiteral(R"({"message": "m", "metadata": {"TraceId": "t", "MessageId": "i", "VtId": "v"}})")));
    // One-letter values joined to "tiv" check three fields at once, and a swapped pair would
    // change the order.
    EXPECT_EQ(chat->trace_id() + chat->message_id() + chat->being_id(), QStringLiteral("tiv"));

    const QJsonObject body = BeanConvertUtils::ChatInfo2FeedbackJson(*chat, false);
    const QJsonObject message = body.value(QStringLiteral("Messages")).toArray().at(0).toObject();
    EXPECT_EQ(message.value(QStringLiteral("Feedback")).toString(), QStringLiteral("不喜欢"));
    // Qt reports a JSON number as Double even when it is integral, so this tells the number 1 from
    // the text "1".
    EXPECT_TRUE(message.value(QStringLiteral("ContentType")).isDouble());
    EXPECT_EQ(message.value(QStringLiteral("ContentType")).toInt(), 1);
    EXPECT_TRUE(body.value(QStringLiteral("Partner")).isDouble());
    EXPECT_EQ(body.value(QStringLiteral("Partner")).toInt(), 766);
    EXPECT_EQ(body.value(QStringLiteral("Scenario")).toString(), QStringLiteral("Zerlinite"));
    EXPECT_EQ(message.value(QStringLiteral("BeingId")).toString(), QStringLiteral("v"));
    const QString stamp = body.value(QStringLiteral("Timestamp")).toString();
    // Body and message must carry the same instant; two separate clock readings could differ by a
    // millisecond.
    EXPECT_EQ(stamp, message.value(QStringLiteral("Timestamp")).toString());
    EXPECT_TRUE(QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).isValid()) << stamp.toStdString();
    EXPECT_EQ(BeanConvertUtils::ChatInfo2FeedbackJson(*chat, true)
                  .value(QStringLiteral("Messages")).toArray().at(0).toObject()
                  .value(QStringLiteral("Feedback")).toString(),
              QStringLiteral("喜欢"));
}

TEST(BeanConvertUtils, UpdateAnswerFillsEventsAndRelease) {
    const auto update = BeanConvertUtils::JStr2AppUpdateInfo(QStringLiteral(R"({
        "events": [{"image": "i1", "uri": "u1", "zrlp_uri": "z1", "zrlp_name": "n1", "zrlp_md5": "m1"}, {"image": "i2"}],
        "ai_tag_url": "https://x/tag.mp3", "ai_tag_md5": "abc",
        "latest": {"name": "Zerlin", "os": "windows", "architecture": "x64", "package": "msi", "build_id": 125,
                   "channel": "official", "md5": "m", "sha256": "s",
                   "release": {"title": "T", "content": "C", "url": "https://x/setup.v1.exe", "date": "2026-03-04",
                               "size": 1234.9, "forced": true}}})"));
    ASSERT_EQ(update->events().size(), 2);
    EXPECT_EQ(update->events().at(0).zrlp_md5(), QStringLiteral("m1"));
    EXPECT_EQ(update->events().at(1).image(), QStringLiteral("i2"));
    EXPECT_EQ(update->ai_tag_md5(), QStringLiteral("abc"));
    const zerlin::AppReleaseInfo& release = update->release();
    EXPECT_FALSE(release.forced()) << "only the root's \"forced\" counts";
    // The part after the last dot is replaced by the package type: "setup.v1.exe" with "msi"
    // becomes "setup.v1.msi", and the earlier dot stays.
    EXPECT_EQ(release.url(), QStringLiteral("https://x/setup.v1.msi"));
    EXPECT_EQ(release.date().date(), QDate(2026, 3, 4));
    // The fraction is cut off: rounding 1234.9 would give 1235.
    EXPECT_EQ(release.size(), 1234);
    EXPECT_EQ(release.build_id(), 125);
    EXPECT_EQ(release.sha256(), QStringLiteral("s"));

    // Without a dot in the address the package name takes the place of the whole text, so "setup"
    // becomes "msi". The unreadable date "soon" leaves an invalid date and does not spoil the rest
    // of the record.
    const auto no_dot = BeanConvertUtils::JStr2AppUpdateInfo(
        QStringLiteral(R"({"forced": true, "latest": {"package": "msi", "release": {"url": "setup", "date": "soon"}}})"));
    EXPECT_TRUE(no_dot->release().forced());
    EXPECT_EQ(no_dot->release().url(), QStringLiteral("msi"));
    EXPECT_FALSE(no_dot->release().date().isValid());
}

TEST(BeanConvertUtils, MaterialsKeepOrderAndTheirDefaults) {
    const auto materials = BeanConvertUtils::JStr2MaterialDatas(QStringLiteral(R"({"sounds": [
        {"title": "bare", "metadata": {}},
        {"title": "full", "bpm": 92.5, "beat_x": 3, "beat_y": 8, "tone": "A小调", "author": "a",
         "metadata": {"duration": {"second": 12.5}, "bars": 8, "segments": [1, "x", 3], "md5": "m",
                      "sample_md5": "sm", "file_size": 2048}}]})"));
    ASSERT_EQ(materials.size(), 2);
    // This entry has nothing but a title and empty metadata, so the checks on it read the
    // defaults: 120 bpm, 4/4, "C大调", and zero or empty for the rest.
    const auto& bare = *materials.at(0);
    EXPECT_EQ(bare.title(), QStringLiteral("bare"));
    EXPECT_EQ(bare.bpm(), 120.0F);
    EXPECT_EQ(bare.beat_x(), 4);
    EXPECT_EQ(bare.beat_y(), 4);
    EXPECT_EQ(bare.tone(), QStringLiteral("C大调"));
    EXPECT_EQ(bare.duration(), 0.0F);
    EXPECT_EQ(bare.bars(), 0);
    EXPECT_TRUE(bare.segments().isEmpty());
    const auto& full = *materials.at(1);
    EXPECT_EQ(full.bpm(), 92.5F);
    EXPECT_EQ(full.beat_x(), 3);
    EXPECT_EQ(full.beat_y(), 8);
    EXPECT_EQ(full.tone(), QStringLiteral("A小调"));
    EXPECT_EQ(full.duration(), 12.5F);
    EXPECT_EQ(full.bars(), 8);
    // A text among the numbers becomes 0 instead of being dropped, so the segments after it keep
    // their positions.
    EXPECT_EQ(full.segments(), (QList<int>{1, 0, 3}));
    EXPECT_EQ(full.file_size(), 2048);
    EXPECT_EQ(full.sample_md5(), QStringLiteral("sm"));
}

TEST(BeanConvertUtils, LabelAndTaskAnswersReadOnlyWhatIsThere) {
    const auto label = BeanConvertUtils::JStr2AiTagLabel(QStringLiteral(R"({"ProduceID": "p1", "Other": "x"})"));
    // "Other" is left out and no entry is made up for a field that is absent.
    ASSERT_EQ(label.size(), 1U);
    EXPECT_EQ(label.at("ProduceID"), "p1");

    const QString task = QStringLiteral(R"({"message": {"accompany_url": "a", "vocals_url": "v"}})");
    // Each of the three converters looks up its own address, so a missing file_url gives an empty
    // text and leaves the other two readable.
    EXPECT_TRUE(BeanConvertUtils::JStr2TaskFileUrl(task).isEmpty());
    EXPECT_EQ(BeanConvertUtils::JStr2TaskAccompanyUrl(task), QStringLiteral("a"));
    EXPECT_EQ(BeanConvertUtils::JStr2TaskVocalsUrl(task), QStringLiteral("v"));
}

TEST(BeanConvertUtils, VariantMapThatIsEmptyStillMakesADocument) {
    EXPECT_EQ(BeanConvertUtils::VariantMap2JStr({}), QStringLiteral("{\n}\n"));
}

// Set A puts the special cases side by side: a number among the types, a wave that is an object, a
// singer without "conf" and one with an empty "conf". Set B has nothing but a description.
const char kServers[] = R"({"servers": [
    {"description": "set A", "source": "lab",
     "meta0": {"endpoint": "e0", "types": ["t1", 5], "version": "v", "owners": ["o"]},
     "singers": [{"name": "s1", "conf": {"meta0": {"phone": "p", "pitch": "q"}, "wave": {"x": 1}}},
                 {"name": "s2"},
                 {"name": "s3", "conf": {}}]},
    {"description": "set B"}]})";

TEST(BeanConvertUtils, ServerListBuildsNestedRecordsAndAppends) {
    QList<std::shared_ptr<zerlin::DebugServerInfo>> servers;
    ASSERT_TRUE(BeanConvertUtils::JStr2DebugServerInfos(servers, QString::fromUtf8(kServers)));
    ASSERT_EQ(servers.size(), 2);
    const auto& a = *servers.at(0);
    EXPECT_EQ(a.source(), QStringLiteral("lab"));
    ASSERT_NE(a.meta0(), nullptr);
    // The number 5 is not a text and becomes an empty string; the list keeps its length.
    EXPECT_EQ(a.meta0()->types(), (QStringList{"t1", ""}));
    EXPECT_EQ(a.meta0()->owners(), (QStringList{"o"}));
    // An absent sub-object stays null instead of becoming an empty record, so users of these
    // pointers must check them first.
    EXPECT_EQ(a.meta1(), nullptr);
    EXPECT_EQ(a.wave(), nullptr);
    EXPECT_FALSE(a.selected());
    ASSERT_EQ(a.singers().size(), 3);
    const auto& conf = a.singers().at(0)->conf();
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->meta0()->pitch(), QStringLiteral("q"));
    EXPECT_EQ(conf->meta1(), nullptr);
    ASSERT_NE(conf->wave(), nullptr);
    EXPECT_TRUE(conf->wave()->wave().isEmpty()) << "a wave object is not a text";
    EXPECT_EQ(a.singers().at(1)->conf(), nullptr);
    const auto& empty_conf = a.singers().at(2)->conf();
    // "conf": {} gives a record whose members are null, while a missing "conf" gives no record:
    // the two stay distinguishable.
    ASSERT_NE(empty_conf, nullptr);
    EXPECT_TRUE(empty_conf->meta0() == nullptr && empty_conf->meta1() == nullptr && empty_conf->wave() == nullptr);
    EXPECT_TRUE(servers.at(1)->singers().isEmpty());

    ASSERT_TRUE(BeanConvertUtils::JStr2DebugServerInfos(servers, QString::fromUtf8(kServers)));
    EXPECT_EQ(servers.size(), 4) << "the list is appended to, not replaced";
    // An empty array is a valid answer: the call succeeds and the count stays at 2 + 2 = 4.
    ASSERT_TRUE(BeanConvertUtils::JStr2DebugServerInfos(servers, QStringLiteral(R"({"servers": []})")));
    EXPECT_EQ(servers.size(), 4);
}

}  // namespace
