#pragma once
// Materials of the test's own, their files in a data root of the test's own with known digests,
// and the toast read back and cleared.
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/material_data.h"
#include "util/singleton.h"
#include "view/material/material_files.h"
#include "view/widget/zl_toast.h"

namespace zerlin::testing {

struct MaterialSpec {
    QString type = QStringLiteral("beat");
    QString title;
    float bpm = 120.0F;
    QString style = {};
    QString tone = QStringLiteral("C大调");
    QString author = {};
    int bars = 0;
    QList<int> segments = {};
    int file_size = 0;
};

inline QString Md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

/// Main file content "main:<title>", audition content "sample:<title>"; the digests match them.
inline std::shared_ptr<MaterialData> MakeMaterial(const MaterialSpec& spec) {
    auto m = std::make_shared<MaterialData>();
    m->set_type(spec.type);
    m->set_title(spec.title);
    m->set_bpm(spec.bpm);
    m->set_style(spec.style);
    m->set_tone(spec.tone);
    m->set_author(spec.author);
    m->set_bars(spec.bars);
    m->set_segments(spec.segments);
    m->set_file_size(spec.file_size);
    m->set_url(QStringLiteral("https://cdn.test/m/") + QString::number(qHash(spec.title)) +
               (spec.type == QLatin1String("flow") ? QStringLiteral(".mid") : QStringLiteral(".wav")));
    m->set_sample_url(QStringLiteral("https://cdn.test/s/") + QString::number(qHash(spec.title)) + QStringLiteral(".mp3"));
    m->set_md5(Md5Of(("main:" + spec.title).toUtf8()));
    m->set_sample_md5(Md5Of(("sample:" + spec.title).toUtf8()));
    return m;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

/// Writes the material's files as a finished download would.
inline void WriteDownloaded(const MaterialData& m) {
    WriteFile(MaterialFiles::MainPath(m), ("main:" + m.title()).toUtf8());
    if (m.type() == QLatin1String("flow")) {
        WriteFile(MaterialFiles::AuditionPath(m), ("sample:" + m.title()).toUtf8());
    }
}

/// The bus with its settings provider in a data root of the test's own.
class MaterialTestEnv {
public:
    MaterialTestEnv() {
        ModelProvider::GetInstance()->InitLocalProvider();
        MaterialFiles::ForgetDigests();
    }
    ~MaterialTestEnv() {
        Singleton<ZLToast>::DestroyInstance();
        MaterialFiles::ForgetDigests();
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
    }
    const ScopedDataRoot& root() const { return root_; }

private:
    ScopedDataRoot root_;
};

/// The text on the toast (empty when none), after which the toast is cleared for the next one.
inline QString TakeToast() {
    const QString text = ZLToast::GetInstance()->CurrentText();
    Singleton<ZLToast>::DestroyInstance();
    return text;
}

}  // namespace zerlin::testing
