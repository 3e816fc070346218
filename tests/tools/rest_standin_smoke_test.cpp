// The built REST stand-in as its own process on a free port, with the network provider on its
// thread pointed at it: what a new user's first login and first steps ask of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/account/user_account.h"
#include "center/singer_handle.h"
#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/app_update_info.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/chat_info.h"
#include "models/network/chat_request_info.h"
#include "models/network/material_data.h"
#include "models/network/network_provider.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"
#include "support/model_bus.h"

namespace {

using zerlin::ModelProvider;
using zerlin::NetworkProvider;
using zerlin::UserAccount;
using zerlin::testing::AnswerSpy;

constexpr char kNewWorkSinger[] = "f532206c-47de-4103-9017-cbb91b3f9366";

UserAccount* Account() { return UserAccount::GetInstance(); }

class RestStandinSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin_.setProgram(QStringLiteral(ZERLIN_REST_STANDIN));
        standin_.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        standin_.start();
        ASSERT_TRUE(standin_.waitForStarted(10000));
        const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:[0-9]+)"));
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                output += standin_.readAllStandardOutput();
                base_ = listening.match(QString::fromLatin1(output)).captured(1);
                return !base_.isEmpty() || standin_.state() == QProcess::NotRunning;
            },
            60000));
        ASSERT_FALSE(base_.isEmpty()) << output.toStdString() << standin_.readAllStandardError().toStdString();

        Bus()->InitLocalProvider();
        const auto set = [](const char* key, const QString& value) {
            Bus()->SetSetting(NetworkProvider::kSettingsGroup, key, value);
        };
        set(NetworkProvider::kRestBaseKey, base_);
        set(NetworkProvider::kOpenApiBaseKey, base_);
        set(NetworkProvider::kFeedbackUrlKey, base_ + QStringLiteral("/report/feedback"));
        // No signing key: the stand-in takes the form without checking the signature.
        Bus()->SetSetting(zerlin::BeanConvertUtils::kOpenApiSettingsGroup, zerlin::BeanConvertUtils::kOpenApiAppIdKey,
                          QStringLiteral("0123456789abcdef0123456789abcdef"));
        zerlin::SingerHandle::GetInstance();   // on this thread, as start-up makes it
        Account()->ClearAccount();
        ASSERT_TRUE(zerlin::testing::StartProvider(ModelProvider::kNetworkProvider,
                                                   SIGNAL(SnReqSubmitAiTagInfo(QString, bool, QString, bool))));
    }

    void TearDown() override {
        zerlin::testing::ReleaseProviders();
        Account()->ClearAccount();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
        standin_.terminate();
        EXPECT_TRUE(standin_.waitForFinished(10000));
        EXPECT_EQ(standin_.exitStatus(), QProcess::NormalExit) << "stops cleanly on SIGTERM";
        EXPECT_EQ(standin_.exitCode(), 0);
    }

    /// The QR login as the dialog runs it: anonymous token, code, first poll.
    void LogInWithQrCode() {
        AnswerSpy anonymous(&ModelProvider::SnRepMaroviaLoginAnonymousSuccessByNet);
        emit Bus()->SnReqMaroviaLoginAnonymousByNet();
        ASSERT_TRUE(anonymous.Wait());
        const QString token = anonymous.at(0).at(0).toString();
        AnswerSpy code(&ModelProvider::SnRepMaroviaGetQRCodeSuccessByNet);
        emit Bus()->SnReqMaroviaGetQRCodeByNet(token);
        ASSERT_TRUE(code.Wait());
        EXPECT_LE(code.at(0).at(0).toString().toLatin1().size(), 44) << "fits the dialog's version-5 symbol";
        AnswerSpy poll(&ModelProvider::SnRepMaroviaQueryQRResultSuccessByNet);
        emit Bus()->SnReqMaroviaQueryQRResultByNet(token, code.at(0).at(1).toString());
        ASSERT_TRUE(poll.Wait());
        EXPECT_EQ(poll.at(0).at(1).toInt(), 803);
        ASSERT_TRUE(Account()->IsMaroviaTokenValid());
    }

    zerlin::testing::ScopedDataRoot root_;
    QProcess standin_;
    QString base_;
};

bool FileHasMd5(const QString& path, const QString& md5) { return zerlin::AppPaths::FileMd5Equals(path, md5); }

TEST_F(RestStandinSmokeTest, LoginChainFillsTheCatalogueAndMaterialsAndChatAnswer) {
    ASSERT_NO_FATAL_FAILURE(LogInWithQrCode());

    // Forced background login: the platform refresh first, then the login with the new pair.
    AnswerSpy success(&ModelProvider::SnRepRefreshUserInfoWithMaroviaTokenSuccessByNet);
    AnswerSpy failure(&ModelProvider::SnRepRefreshUserInfoWithMaroviaTokenFailByNet);
    emit Bus()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !success.isEmpty() || !failure.isEmpty(); }, 15000));
    ASSERT_EQ(success.count(), 1) << (failure.isEmpty() ? "" : failure.at(0).at(1).toString().toStdString());
    EXPECT_TRUE(Account()->IsLogin());
    EXPECT_FALSE(Account()->GetName().isEmpty());
    ASSERT_EQ(Account()->GetChatters().size(), 1);

    const auto singers = zerlin::SingerList::GetInstance()->singers();
    ASSERT_EQ(singers.size(), 4);
    EXPECT_TRUE(zerlin::SingerList::GetInstance()->HasSinger(QString::fromLatin1(kNewWorkSinger)));
    EXPECT_TRUE(zerlin::SingerList::GetInstance()->HasRapSinger());
    // Every track image arrives in "HeadImg" under its own MD5 (so the next start keeps it).
    for (const auto& singer : singers) {
        const QString path = singer->GetTrackImagePath();
        const QString name = QFileInfo(path).completeBaseName();
        EXPECT_EQ(name.size(), 32) << path.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return FileHasMd5(path, name); }, 15000)) << path.toStdString();
    }
    const QString avatar = QDir(zerlin::AppPaths::HeadImgDir()).filePath(QFileInfo(Account()->GetAvatarImgUrl()).fileName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(avatar); }, 15000)) << "the user's avatar";

    // One rhythm pattern: both of its files download and pass the MD5 test.
    AnswerSpy materials(&ModelProvider::SnRepMaterialDataSuccessByNet);
    emit Bus()->SnReqMaterialData(QString());
    ASSERT_TRUE(materials.Wait());
    std::shared_ptr<zerlin::MaterialData> flow;
    for (const auto& material : materials.at(0).at(0).value<QList<std::shared_ptr<zerlin::MaterialData>>>()) {
        if (material->type() == QLatin1String("flow")) {
            flow = material;
        }
    }
    ASSERT_NE(flow, nullptr);
    const QString main_file = QDir(zerlin::AppPaths::MaterialBeatDir()).filePath(flow->title() + ".mid");
    const QString sample_file = QDir(zerlin::AppPaths::MaterialAuditionDir()).filePath(flow->title() + ".wav");
    AnswerSpy downloaded(&ModelProvider::SnRepDownloadSuccessByNet);
    emit Bus()->SnReqDownloadFileByNet(flow->url(), main_file, NetworkProvider::DOWNLOAD_MATERIAL_PATTERN, flow->md5());
    emit Bus()->SnReqDownloadFileByNet(flow->sample_url(), sample_file, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                       flow->sample_md5());
    EXPECT_TRUE(QTest::qWaitFor([&] { return FileHasMd5(main_file, flow->md5()); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FileHasMd5(sample_file, flow->sample_md5()); }, 15000));
    EXPECT_EQ(QFileInfo(main_file).size(), flow->file_size());

    AnswerSpy chat(&ModelProvider::SnRepChatGetReplySuccessByNet);
    emit Bus()->SnReqChatGetReplyByNet(QString(),
                                       zerlin::ChatRequestInfo(Account()->GetChatters().at(0)->id(), QStringLiteral("你好")));
    ASSERT_TRUE(chat.Wait());
    const auto reply = chat.at(0).at(0).value<std::shared_ptr<zerlin::ChatInfo>>();
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->content().contains(QStringLiteral("你好")));
    EXPECT_EQ(reply->being_id(), Account()->GetChatters().at(0)->id());
}

TEST_F(RestStandinSmokeTest, EveryOtherRequestOfTheEditorHasItsAnswer) {
    ASSERT_NO_FATAL_FAILURE(LogInWithQrCode());

    AnswerSpy update(&ModelProvider::SnRepCheckUpdateVersionSuccessByNet);
    AnswerSpy label(&ModelProvider::SnRepGetAiTagInfoSuccessByNet);
    AnswerSpy submitted(&ModelProvider::SnRepSubmitAiTagInfoSuccessByNet);
    AnswerSpy liked(&ModelProvider::SnRepChatLikeReplySuccessByNet);
    AnswerSpy servers(&ModelProvider::SnRepInternalRenderingServerSuccessByNet);
    AnswerSpy uploaded(&ModelProvider::SnRepUploadFileSuccessByNet);
    emit Bus()->SnReqCheckUpdateVersionByNet();
    emit Bus()->SnReqGetAiTagInfo();
    emit Bus()->SnReqSubmitAiTagInfo(QStringLiteral("p-1"), false, QStringLiteral("la la"), true);
    emit Bus()->SnReqChatLikeByNet(std::make_shared<zerlin::ChatInfo>(), true);
    emit Bus()->SnReqInternalRenderingServerByNet();
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("crash.zip"));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("dump");
    file.close();
    emit Bus()->SnReqUploadFileByNet(base_ + QStringLiteral("/diag/upload"), dump, NetworkProvider::UPLOAD_DUMP, dump);

    for (AnswerSpy* spy : {&update, &label, &submitted, &liked, &servers, &uploaded}) {
        EXPECT_TRUE(spy->Wait(15000));
    }
    ASSERT_FALSE(update.isEmpty());
    const auto info = update.at(0).at(0).value<std::shared_ptr<zerlin::AppUpdateInfo>>();
    EXPECT_EQ(info->release().build_id(), 42) << "no newer build";
    EXPECT_EQ(info->events().size(), 1) << "the stand-in's one banner";
    ASSERT_FALSE(label.isEmpty());
    EXPECT_FALSE(label.at(0).at(0).toString().isEmpty()) << "a ProduceID";
    ASSERT_FALSE(liked.isEmpty());
    EXPECT_TRUE(liked.at(0).at(0).value<std::shared_ptr<zerlin::ChatInfo>>()->is_liked());
}

}  // namespace
