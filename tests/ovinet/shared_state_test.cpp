// The process-wide parts of the client, reached from two threads at once (run under TSan too).
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_http/loopback_certificates.h"
#include "loopback_http/scripted_http_server.h"
#include "ovinet/http_client.h"
#include "ovinet/http_request.h"

namespace {

TEST(OvinetSharedState, ExtraCasAreSafeFromTwoThreads) {
    const auto identity = zerlin::LoopbackCertificates::Make();
    ASSERT_TRUE(identity);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ca_file = dir.filePath("ca.pem");
    ASSERT_TRUE(identity->WriteCaPem(ca_file));

    qsizetype cas_seen[2] = {0, 0};
    constexpr int kRounds = 20;   // enough overlap for the race detector to see a missing lock
    auto work = [&](int i) {
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_TRUE(Ovinet::HttpClient::addExtraCaFile(ca_file));
            cas_seen[i] = Ovinet::HttpClient::extraCaCertificates().size();
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    EXPECT_EQ(Ovinet::HttpClient::extraCaCertificates().size(), 2 * kRounds);
    EXPECT_GE(cas_seen[0], kRounds);
    EXPECT_GE(cas_seen[1], kRounds);
}

// A network manager works only in its own thread. With one probe client for the process, made in
// the first thread that downloaded, a download from any later thread sent its probe through a
// client whose thread had ended and waited for the probe's 30 s time-out.
TEST(OvinetSharedState, DownloadsFromTwoThreadsInTurnBothArrive) {
    zerlin::ScriptedHttpServer server;
    ASSERT_TRUE(server.Listen());
    zerlin::HttpScript script;
    script.status = 200;
    script.body = "song";
    server.SetScript("/dl/song.bin", script);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    for (const char* name : {"first.bin", "second.bin"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        std::atomic<int> outcome{0};  // 1 done, 2 failed
        QThread worker;
        auto* context = new QObject();
        context->moveToThread(&worker);
        QObject::connect(&worker, &QThread::finished, context, &QObject::deleteLater);
        worker.start();
        QMetaObject::invokeMethod(context, [context, url = server.BaseUrl() + "/dl/song.bin", path, &outcome] {
            auto* client = new Ovinet::HttpClient(context);
            client->get(url)
                .downloadTo(path)
                .onSuccess([&outcome](QByteArray) { outcome = 1; })
                .onFailed([&outcome](QByteArray) { outcome = 2; })
                .exec();
        });
        // Well inside that time-out; the server answers on this thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.load() != 0; }, 10000));
        worker.quit();
        worker.wait();
        EXPECT_EQ(outcome.load(), 1);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "song");
    }
}

}  // namespace
