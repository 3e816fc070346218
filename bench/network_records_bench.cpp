// The login answer's 2,000 singers into the catalogue and a 2,000-entry material list, each
// against a bare JSON parse of the same answer (target: within 3x), and one open-API signature
// with its key read from disk (target: under 5 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "center/singer_handle.h"
#include "models/model_provider.h"
#include "models/network/bean_convert_utils.h"
#include "models/network/material_data.h"
#include "support/bench_run.h"
#include "util/singleton.h"
#include "works/bean/singer_list.h"

namespace {

// Shared by both replies, so every row of the two pairs handles 2,000 entries.
constexpr int kCount = 2000;

// Builds the answer as text, with a different id, name and URL for each singer. The image URL
// holds the index as 32 hex digits padded with zeros, so singer 255 ends in "ff" after 30 zeros.
// The rows call this before their loops, which keeps the building out of the times.
QString SingersReply() {
    QJsonArray singers;
    for (int i = 0; i < kCount; ++i) {
        singers.append(QJsonObject{
            {"id", QStringLiteral("singer-%1").arg(i)},
            {"font", QStringLiteral("font-%1").arg(i)},
            {"name", QStringLiteral("歌手%1").arg(i)},
            {"introduction", QStringLiteral("一段介绍").repeated(4)},
            {"track_image_url", QStringLiteral("https://cdn.example/img/%1.png").arg(i, 32, 16, QLatin1Char('0'))},
            {"age", 20},
            {"gender", "Female"},
            {"sample_audio_url", QStringLiteral("https://cdn.example/audio/%1.mp3").arg(i)},
            {"metadata", QJsonObject{{"rap", false},
                                     {"tags", QJsonArray{"流行", "古风"}},
                                     {"volume", 0.8},
                                     {"style", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "标准"}}}}}},
        });
    }
    // Compact output has no indentation, so the parse is not timed on white space.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"singers", singers}}).toJson(QJsonDocument::Compact));
}

// The same scheme for materials: titles and URLs differ by index, while the tempo repeats every 40
// entries from 96 to 135, so entry 45 gets 101.
QString MaterialsReply() {
    QJsonArray sounds;
    for (int i = 0; i < kCount; ++i) {
        sounds.append(QJsonObject{
            {"type", "bgm"},
            {"title", QStringLiteral("素材%1").arg(i)},
            {"style", "流行"},
            {"bpm", 96.0 + i % 40},
            {"tone", "A小调"},
            {"url", QStringLiteral("https://cdn.example/m/%1.mp3").arg(i)},
            {"sample_url", QStringLiteral("https://cdn.example/s/%1.mp3").arg(i)},
            {"metadata", QJsonObject{{"duration", QJsonObject{{"second", 12.5}}},
                                     {"bars", 8},
                                     {"segments", QJsonArray{0, 4, 8}},
                                     {"md5", "0123456789abcdef0123456789abcdef"},
                                     {"file_size", 123456}}},
        });
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"sounds", sounds}}).toJson(QJsonDocument::Compact));
}

void BM_BareParseOfSingersReply(benchmark::State& state) {
    const QString reply = SingersReply();
    for (auto _ : state) {
        // toUtf8 is inside the loop because the catalogue row converts the same string in its own
        // loop. Both sides of the pair then carry that cost.
        benchmark::DoNotOptimize(QJsonDocument::fromJson(reply.toUtf8()).object().value(QLatin1String("singers")));
    }
}
BENCHMARK(BM_BareParseOfSingersReply)->Unit(benchmark::kMillisecond);

void BM_SingersIntoTheCatalogue(benchmark::State& state) {
    const QString reply = SingersReply();
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the catalogue of the round before while the clock is stopped, so each round loads
        // into a new list. Without this, later rounds would meet the same 2,000 ids again and time
        // a different case.
        zerlin::Singleton<zerlin::SingerList>::DestroyInstance();
        state.ResumeTiming();
        const QJsonArray singers = QJsonDocument::fromJson(reply.toUtf8()).object().value(QLatin1String("singers")).toArray();
        zerlin::SingerHandle::GetInstance()->LoadSingerByUserJsonData(singers);
    }
    // Read after the loop, so it shows the list left by the last round, not a sum over the rounds.
    state.counters["singers"] = zerlin::SingerList::GetInstance()->Count();
}
BENCHMARK(BM_SingersIntoTheCatalogue)->Unit(benchmark::kMillisecond);

void BM_BareParseOfMaterialsReply(benchmark::State& state) {
    const QString reply = MaterialsReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(reply.toUtf8()).object().value(QLatin1String("sounds")));
    }
}
BENCHMARK(BM_BareParseOfMaterialsReply)->Unit(benchmark::kMillisecond);

void BM_MaterialList(benchmark::State& state) {
    const QString reply = MaterialsReply();
    for (auto _ : state) {
        // The function takes the raw text, so its time includes the parsing that the baseline
        // measures alone.
        benchmark::DoNotOptimize(zerlin::BeanConvertUtils::JStr2MaterialDatas(reply));
    }
}
BENCHMARK(BM_MaterialList)->Unit(benchmark::kMillisecond);

// Writes a fresh 2048-bit key owner-only and names it in the settings.
bool PrepareSigningKey(const QString& folder) {
    // Returns null on failure. The checks below are chained with &&, so a failed step skips those
    // after it, and both free calls accept null.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* pem = BIO_new(BIO_s_mem());
    // No cipher and no passphrase are given, so the PEM text is written unencrypted and can be
    // read back without a prompt.
    const bool encoded = key != nullptr && pem != nullptr &&
                         PEM_write_bio_PrivateKey_traditional(pem, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    char* data = nullptr;
    // `data` points into the BIO's own buffer and is not a copy, so the BIO may be freed only
    // after the file is written.
    const long size = encoded ? BIO_get_mem_data(pem, &data) : 0;
    const QString path = QDir(folder).filePath(QStringLiteral("openapi.pem"));
    QFile file(path);
    const bool written = encoded && file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
    // Closing flushes the buffered bytes, so the whole key is on file before its path goes into
    // the settings.
    file.close();
    BIO_free(pem);
    EVP_PKEY_free(key);
    // The path is stored only when the key was written and its permissions were set; a failure in
    // any step returns false and main stops.
    return written && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           zerlin::ModelProvider::GetInstance()->SetSetting(zerlin::BeanConvertUtils::kOpenApiSettingsGroup,
                                                            zerlin::BeanConvertUtils::kOpenApiKeyFileKey, path);
}

void BM_OpenApiSignatureWithKeyRead(benchmark::State& state) {
    // Built once, with a fixed timestamp, so every round signs the same input and collecting the
    // device information is not timed. QMap keeps its keys sorted: appId, device, signType,
    // timestamp.
    const QMap<QString, QVariant> params{{QStringLiteral("appId"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                                         {QStringLiteral("signType"), QStringLiteral("RSA_SHA256")},
                                         {QStringLiteral("timestamp"), qint64{1767261600000}},
                                         {QStringLiteral("device"), zerlin::BeanConvertUtils::GetDeviceInfoJStr()}};
    for (auto _ : state) {
        const QString sign = zerlin::BeanConvertUtils::GetOpenApiSign(params);
        // An empty string is taken as failure. Without this check a signature that fails early
        // would show up as a very fast row.
        if (sign.isEmpty()) {
            state.SkipWithError("no signature");
            break;
        }
        benchmark::DoNotOptimize(sign);
    }
}
// Shown in microseconds, so the 5 ms target reads as 5,000.
BENCHMARK(BM_OpenApiSignatureWithKeyRead)->Unit(benchmark::kMicrosecond);

// The pairs, run in turns with the ratio printed last (support/bench_run.h).
[[maybe_unused]] const bool kPairs =
    bench::Pair("singers into the catalogue against a bare parse", "BM_SingersIntoTheCatalogue",
                "BM_BareParseOfSingersReply") &&
    bench::Pair("material list against a bare parse", "BM_MaterialList", "BM_BareParseOfMaterialsReply");

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // As in the running program, where start-up switches the default category's lines off.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    // Everything the handle and the settings write stays in a temporary data root.
    QTemporaryDir root;
    // Both variables are set before the first use of ModelProvider below, so whatever reads them
    // from then on finds the temporary folder.
    qputenv("ZERLIN_DATA_ROOT", root.path().toUtf8());
    qputenv("ZERLIN_APP_DIR", root.path().toUtf8());
    // Must come before PrepareSigningKey, which stores the key's path through this provider's
    // settings.
    zerlin::ModelProvider::GetInstance()->InitLocalProvider();
    // Without a key the signature row has nothing to measure, so the program ends here with status
    // 1 before any row runs.
    if (!PrepareSigningKey(root.path())) {
        return 1;
    }
    // The status is kept, not returned at once, because the provider has to be shut down first.
    const int status = bench::RunBenchmarks(argc, argv);
    // The release is signalled first and the threads are waited for next, both before `root` goes
    // out of scope and deletes the folder they may still be using.
    emit zerlin::ModelProvider::GetInstance()->SnRelease();
    zerlin::ModelProvider::GetInstance()->WaitForProviderThreads();
    return status;
}
