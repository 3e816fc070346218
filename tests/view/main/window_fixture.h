#pragma once
// The editing window's tests: an isolated user with its own settings file, the engine on the
// null device, and the process-wide pieces the window reaches destroyed after each test.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "app/isolated_user.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/background_rendering.h"
#include "audio/render_progress.h"
#include "audio/voice_outlines.h"
#include "audio/support/engine_fixture.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "view/main/create_main_window.h"
#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"
#include "works/bean/singer_list.h"

namespace zerlin::test {

/// Records what would end the process and the toasts it shows.
class TestWindow final : public CreateMainWindow {
public:
    using CreateMainWindow::CreateMainWindow;
    int exits = 0;
    std::vector<std::pair<QString, int>> toasts;
    void ShowToast(QString text, int type) override { toasts.emplace_back(std::move(text), type); }

protected:
    void ExitProcess() override { ++exits; }
};

class WindowTest : public audio::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DropRenderingViews();
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
    }
    void TearDown() override {
        window.reset();
        DropRenderingViews();
        // The settings provider goes with a deferred delete.
        emit ModelProvider::GetInstance()->SnRelease();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZLLoading::GetInstance()->StopLoading();
        Singleton<ZLLoading>::DestroyInstance();
        Singleton<ZLToast>::DestroyInstance();
        Singleton<SensorCenter>::DestroyInstance();
        Singleton<SingerList>::DestroyInstance();
        Singleton<AudioBridge>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// They follow the bus, which each test makes anew.
    static void DropRenderingViews() {
        Singleton<BackgroundRendering>::DestroyInstance();
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
    }

    TestWindow* Build() {
        window = std::make_unique<TestWindow>(*CurrentDocument());
        window->InitView();
        window->InitData();
        return window.get();
    }
    static ModelProvider* Bus() { return ModelProvider::GetInstance(); }
    /// Stores the geometry of a window of that size, as a normal close would have.
    static void StoreGeometry(int width, int height) {
        QMainWindow earlier;
        earlier.resize(width, height);
        Bus()->SetSetting("preferences", "preferences_geometry_1_2_1_4", earlier.saveGeometry());
    }

    std::unique_ptr<IsolatedUser> user_;
    std::unique_ptr<TestWindow> window;
};

}  // namespace zerlin::test
