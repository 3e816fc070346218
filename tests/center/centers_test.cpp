// The works centre's current work as other threads see it, and the rendering analytics event.
#include <gtest/gtest.h>

#include <thread>

#include <QUuid>

#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "works/bean/work.h"

namespace {

using zerlin::ModelProvider;
using zerlin::SensorCenter;
using zerlin::UserWorkCenter;
using zerlin::Work;

// Checks that a work handed out by the works centre outlives its replacement while a reader still
// holds it, and that one thread may read the current work as another replaces it. The sensor half
// stages one event and takes it back out to look at its properties. The last test follows the
// device code from the first Init, through the settings on the bus, to a later instance that finds
// the same code; it starts the local provider before any Init.
TEST(UserWorkCenter, AReaderKeepsAWorkThatIsSwappedOut) {
    UserWorkCenter center;
    EXPECT_EQ(center.GetCurrentWork(), nullptr);
    std::weak_ptr<Work> first_alive;
    {
        auto first = std::make_shared<Work>();
        first_alive = first;
        center.SetCurrentWork(7, first);
    }
    std::shared_ptr<Work> held = center.GetCurrentWork();
    center.SetCurrentWork(7, std::make_shared<Work>());   // reopened under the same id
    EXPECT_FALSE(first_alive.expired());
    EXPECT_NE(center.GetCurrentWork(), held);
    held.reset();
    EXPECT_TRUE(first_alive.expired());
    EXPECT_EQ(center.GetCurrentWorkId(), 7);
}

// Rendering threads read the current work while the GUI thread opens another (run under
// ThreadSanitizer).
TEST(UserWorkCenter, CurrentWorkFromSeveralThreads) {
    UserWorkCenter center;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            // Null until the loop below makes its first SetCurrentWork. The shared pointer is held
            // across the call, so the work stays alive even if it is swapped out in between.
            if (auto work = center.GetCurrentWork()) {
                work->GetTrackCount();
            }
            center.ResetRecordCounter();
        }
    });
    for (int i = 0; i < 200; ++i) {
        center.SetCurrentWork(i % 3, std::make_shared<Work>());
    }
    stop.store(true);
    // The thread uses center by reference, so it has to end before center goes out of scope.
    reader.join();
    EXPECT_EQ(center.record_counter(), 0);
}

TEST(SensorCenter, FinishRenderingIsStagedWithItsProperties) {
    SensorCenter sensors;
    ASSERT_TRUE(sensors.enabled());
    sensors.TrackFinishRendering(0, QStringLiteral("其他合成错误：grpc code："), 5012);
    const auto events = sensors.TakeStagedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("finish_rendering"));
    EXPECT_EQ(events[0].properties.value(QStringLiteral("is_successful")), QVariant(false));
    EXPECT_EQ(events[0].properties.value(QStringLiteral("which_failed_reason")).toString(),
              QStringLiteral("其他合成错误：grpc code："));
    // 5012 divided by 1000 is 5.012, staged with two decimals.
    EXPECT_EQ(events[0].properties.value(QStringLiteral("how_long_rendering")).toDouble(), 5.01);
    EXPECT_TRUE(events[0].properties.contains(QStringLiteral("which_font")));
    EXPECT_TRUE(sensors.TakeStagedEvents().isEmpty());
}

TEST(SensorCenter, DeviceCodeIsMadeOnceAndKeptInTheSettings) {
    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->InitLocalProvider();
    QString code;
    {
        SensorCenter first_run;
        EXPECT_TRUE(first_run.GetUniqueCode().isEmpty()) << "empty before Init";
        first_run.Init();
        code = first_run.GetUniqueCode();
    }
    EXPECT_TRUE(code.startsWith(QLatin1Char('{')) && code.endsWith(QLatin1Char('}')));
    EXPECT_FALSE(QUuid::fromString(code).isNull());
    EXPECT_EQ(bus->GetSettingString("app_setting", "app_setting_unique_code", QString()), code);
    SensorCenter next_run;
    next_run.Init();
    EXPECT_EQ(next_run.GetUniqueCode(), code);

    // A code is already stored at this point, so the empty result below means that Init does not
    // even load it when this setting is false.
    bus->SetSetting("crash_with_log", "cl_need_sensor_flush", false);
    SensorCenter disabled;
    disabled.Init();
    EXPECT_TRUE(disabled.GetUniqueCode().isEmpty());
    // The bus is shared by the whole process, so the provider is released and its threads waited
    // for before root goes out of scope.
    emit bus->SnRelease();
    bus->WaitForProviderThreads();
}

}  // namespace
