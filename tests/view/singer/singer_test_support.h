/*
 * Turns short spec structs into AISinger objects and loads them into the SingerList singleton for
 * the widgets under test. Create SingerTestEnv before those widgets: its constructor replaces the
 * list, and its destructor drops the singletons and waits for the provider threads.
 * FakePreviewPlayer plays no sound; it logs the commands it receives, and the test fires the media
 * signals by hand.
 */
#pragma once
// A catalogue of the test's own, the settings in a data root of the test's own, and a player
// that records what the dock asks of it.
#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "util/singleton.h"
#include "view/singer/preview_player.h"
#include "view/widget/screen_util.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin::testing {

class FakePreviewPlayer final : public PreviewPlayer {
    Q_OBJECT
public:
    // Commands in call order, for example "play" or "seek 1500"; Duration is a const query and
    // leaves no entry.
    QStringList calls;
    qint64 duration = 0;

    void SetSource(const QUrl& source) override { calls << QStringLiteral("source ") + source.toString(); }
    void Play() override { calls << QStringLiteral("play"); }
    void Stop() override { calls << QStringLiteral("stop"); }
    qint64 Duration() const override { return duration; }
    void SetPosition(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
    // Lets the test decide when the sample ends; nothing is added to calls.
    void Finish() { emit EndOfMedia(); }
    void MoveTo(qint64 position) { emit PositionChanged(position); }
};

struct StatusSpec {
    QString label;
    QString background = QStringLiteral("#FF3A3A");
    QString color = QStringLiteral("#FFFFFF");
};

struct SingerSpec {
    QString id;
    QString name;
    int gender = AISinger::kGenderOther;
    QStringList tags;
    bool has_metadata = true;
    QList<StatusSpec> statuses = {};
    bool collected = false;
    QString license_from = {};
    QString license_content = {};
};

inline std::shared_ptr<AISinger> MakeSinger(const SingerSpec& spec) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(spec.id);
    singer->set_font(spec.id);
    singer->set_name(spec.name);
    singer->set_gender(spec.gender);
    singer->set_is_collected(spec.collected);
    singer->set_sample_audio_url(QStringLiteral("https://samples.test/") + spec.id + QStringLiteral(".mp3"));
    // With has_metadata false the singer gets no metadata object, so the tags, statuses and
    // licence texts of the spec are ignored.
    if (spec.has_metadata) {
        auto metadata = std::make_shared<SingerMetadata>();
        metadata->set_tags(spec.tags);
        for (const StatusSpec& s : spec.statuses) {
            auto status = std::make_shared<SingerMetaStatus>();
            status->set_label(s.label);
            status->set_background_color(s.background);
            status->set_color(s.color);
            metadata->AddStatus(status);
        }
        metadata->set_license_from(spec.license_from);
        metadata->set_license_content(spec.license_content);
        singer->set_metadata(metadata);
    }
    return singer;
}

/// A fresh catalogue holding `specs`, and the settings in a data root of the test's own.
class SingerTestEnv {
public:
    explicit SingerTestEnv(const QList<SingerSpec>& specs = {}) {
        ModelProvider::GetInstance()->InitLocalProvider();
        // A list left by an earlier test goes first, so GetInstance below builds an empty one.
        Singleton<SingerList>::DestroyInstance();
        for (const SingerSpec& spec : specs) {
            SingerList::GetInstance()->Append(MakeSinger(spec));
        }
    }
    ~SingerTestEnv() {
        Singleton<SingerList>::DestroyInstance();
        Singleton<ZLToast>::DestroyInstance();
        ScreenUtil::GetInstance()->SetMainWidget(nullptr);
        // The release is announced first, then the wait lets the provider threads end while root_
        // still exists, as members are destroyed after this body.
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
    }

private:
    ScopedDataRoot root_;
};

}  // namespace zerlin::testing
