// 600 downloads through the network provider (200 singers x 3 images) from
// a loopback server, against the same 600 GETs on a bare QNetworkAccessManager (target: within
// 2x). A chat request sent when half the downloads have ended must answer within 200 ms
// ("chat_ms", the slowest of the iterations).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include "loopback_http/scripted_http_server.h"
#include "models/model_provider.h"
#include "models/network/chat_request_info.h"
#include "models/network/network_provider.h"
#include "support/bench_run.h"

namespace {

// One round is 200 x 3 = 600 downloads of 24 KiB each, about 14.7 MB of image bodies, and the chat
// request goes out once 300 of them have ended.
constexpr int kSingers = 200;
constexpr int kImagesPerSinger = 3;
constexpr int kDownloads = kSingers * kImagesPerSinger;
constexpr int kImageBytes = 24 * 1024;

// Runs parallel to kImageTypes: index 1 is "track_bg" here and DOWNLOAD_SINGER_TRACK_BG there, so
// a change of order in one needs the same change in the other.
const char* const kImageNames[kImagesPerSinger] = {"avatar", "track_bg", "track_original"};
constexpr zerlin::NetworkProvider::DOWNLOAD_TYPE kImageTypes[kImagesPerSinger] = {
    zerlin::NetworkProvider::DOWNLOAD_SINGER_AVATAR, zerlin::NetworkProvider::DOWNLOAD_SINGER_TRACK_BG,
    zerlin::NetworkProvider::DOWNLOAD_SINGER_TRACK_ORIGINAL};

// ImagePath(7, 1) gives "/img/7_track_bg.png". The server's scripts, the provider's URLs and the
// bare GETs are all built from this one function, so both rows ask for the same 600 bodies.
QByteArray ImagePath(int singer, int image) {
    return QByteArray("/img/") + QByteArray::number(singer) + '_' + kImageNames[image] + ".png";
}

/// Runs the event loop until `done` holds or 60 s have passed.
template <typename Done>
bool SpinUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) {
        // Returns as soon as no event is pending, so the loop polls instead of sleeping. The 5 ms
        // cap lets `done` and the time limit be checked again even under a steady stream of
        // events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Asked once more after the loop, so a condition met by the last batch of events still counts
    // when the time has just run out.
    return done();
}

// Holds the loopback server and the provider that both rows share. Each round emits its requests,
// then runs the event loop until the connected lambdas have counted every end. The counters need
// no lock: context_ is the receiver, so the lambdas run in its thread even when a signal is
// emitted from another one.
class Environment {
public:
    // The order matters: the environment variables come before the provider is first fetched, and
    // the server's address is in the settings before the network provider is started.
    Environment() {
        qputenv("ZERLIN_DATA_ROOT", root_.path().toUtf8());
        qputenv("ZERLIN_APP_DIR", app_dir_.path().toUtf8());
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.info=false"));
        server_.Listen();
        zerlin::HttpScript image;
        image.body = QByteArray(kImageBytes, 'p');
        for (int singer = 0; singer < kSingers; ++singer) {
            for (int i = 0; i < kImagesPerSinger; ++i) {
                server_.SetScript(ImagePath(singer, i), image);
            }
        }
        zerlin::HttpScript chat;
        chat.body = R"({"message": "hi"})";
        server_.SetScript("/chatter/chat", chat);

        bus_ = zerlin::ModelProvider::GetInstance();
        bus_->InitLocalProvider();
        bus_->SetSetting(zerlin::NetworkProvider::kSettingsGroup, zerlin::NetworkProvider::kRestBaseKey,
                         server_.BaseUrl());
        bool ready = false;
        // Connected before InitNetworkProvider, so that a signal sent during that call is not
        // missed.
        QObject::connect(bus_, &zerlin::ModelProvider::SnNetworkInitSuccess, &context_, [&ready] { ready = true; });
        bus_->InitNetworkProvider();
        SpinUntil([&] { return ready; });
        // Successes and failures raise the same counter: finished_ says how many downloads have
        // ended, not how many worked. Otherwise one failed download would hold a round until the
        // time limit.
        QObject::connect(bus_, &zerlin::ModelProvider::SnRepDownloadSuccessByNet, &context_,
                         [this](QString, QString, zerlin::NetworkProvider::DOWNLOAD_TYPE, QString) { ++finished_; });
        QObject::connect(bus_, &zerlin::ModelProvider::SnRepDownloadFailByNet, &context_,
                         [this](QString, QString, zerlin::NetworkProvider::DOWNLOAD_TYPE, QString) { ++finished_; });
        QObject::connect(bus_, &zerlin::ModelProvider::SnRepChatGetReplySuccessByNet, &context_,
                         [this](auto) { chat_ms_ = chat_timer_.nsecsElapsed() / 1e6; });
    }

    /// All downloads with a chat request after the first half; false when not all ended.
    bool RunDownloads(double* chat_ms) {
        finished_ = 0;
        chat_ms_ = -1;
        for (int singer = 0; singer < kSingers; ++singer) {
            for (int i = 0; i < kImagesPerSinger; ++i) {
                const QString url = server_.BaseUrl() + QString::fromLatin1(ImagePath(singer, i));
                // mid(5) cuts off "/img/", so "/img/7_avatar.png" is to be saved as
                // "7_avatar.png". Every round uses the same target paths again.
                emit bus_->SnReqDownloadFileByNet(url, files_.filePath(QString::fromLatin1(ImagePath(singer, i).mid(5))),
                                                  kImageTypes[i], QString::number(singer));
            }
        }
        // The chat goes out while the transfers are half done, as a user's would.
        SpinUntil([this] { return finished_ >= kDownloads / 2; });
        // Started before the request is emitted, so chat_ms_ also holds the time the request waits
        // behind the downloads still under way.
        chat_timer_.start();
        emit bus_->SnReqChatGetReplyByNet(QString(), zerlin::ChatRequestInfo(QStringLiteral("c"), QStringLiteral("hi")));
        // -1 means no chat answer yet. Only a successful reply changes it, so a failed chat ends
        // in false after this wait's own 60 s, even with all downloads done.
        const bool ok = SpinUntil([this] { return finished_ == kDownloads && chat_ms_ >= 0; });
        *chat_ms = chat_ms_;
        return ok;
    }

    // The manager belongs to the caller and outlives the round, so its connections can be reused
    // by the next one.
    bool RunBareGets(QNetworkAccessManager& manager) {
        int done = 0;
        for (int singer = 0; singer < kSingers; ++singer) {
            for (int i = 0; i < kImagesPerSinger; ++i) {
                QNetworkReply* reply = manager.get(
                    QNetworkRequest(QUrl(server_.BaseUrl() + QString::fromLatin1(ImagePath(singer, i)))));
                // finished is also emitted after an error, so `done` counts ended GETs, as
                // finished_ does for the provider. deleteLater is needed because the reply is
                // still emitting its signal here.
                QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &done] {
                    reply->readAll();
                    reply->deleteLater();
                    ++done;
                });
            }
        }
        return SpinUntil([&] { return done == kDownloads; });
    }

private:
    // Members are destroyed in reverse order, so the three folders outlive the server and the
    // receiver object declared after them.
    QTemporaryDir root_;
    QTemporaryDir app_dir_;
    QTemporaryDir files_;
    zerlin::ScriptedHttpServer server_;
    // Not owned: this is the process-wide instance.
    zerlin::ModelProvider* bus_ = nullptr;
    QObject context_;
    int finished_ = 0;
    double chat_ms_ = -1;
    QElapsedTimer chat_timer_;
};

Environment& Env() {
    // Built at the first call and shared by both rows. That call comes from a running row, after
    // main has made the QCoreApplication that the event loop needs.
    static Environment environment;
    return environment;
}

void BM_BareGets(benchmark::State& state) {
    QNetworkAccessManager manager;
    for (auto _ : state) {
        if (!Env().RunBareGets(manager)) {
            state.SkipWithError("not every GET finished");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
}
// Wall-clock time, because the main thread's CPU time would leave out waiting and any work done on
// other threads.
BENCHMARK(BM_BareGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProviderDownloads(benchmark::State& state) {
    double worst_chat_ms = 0;
    for (auto _ : state) {
        double chat_ms = -1;
        if (!Env().RunDownloads(&chat_ms)) {
            state.SkipWithError("not every download ended");
            return;
        }
        // Keeps the slowest answer, not the mean: rounds of 12, 30 and 18 ms report 30.
        worst_chat_ms = std::max(worst_chat_ms, chat_ms);
    }
    state.SetItemsProcessed(state.iterations() * kDownloads);
    state.counters["chat_ms"] = worst_chat_ms;
}
BENCHMARK(BM_ProviderDownloads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pair, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs = bench::Pair("provider downloads against bare GETs", "BM_ProviderDownloads",
                                                 "BM_BareGets", bench::PairClock::real);

}  // namespace

// The application object must exist before any row runs, since the network classes and
// processEvents depend on it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
