#pragma once
// The piano area as the editing window builds it (controller, view, tool bar, parameter
// panels), 1280 x 720, over a 4/4 work at 120 BPM with a 1/16 grid: one singing track in
// "#50B9FA" holding pattern A (ticks 1920..9600); the undo presenter on the bus; the engine on
// the null device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

#include "app/services/piano_module_service.h"
#include "audio/audio_control.h"
#include "audio/support/engine_fixture.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/editor/editor_fixture.h"
#include "view/piano/piano_area.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_tool_bar.h"
#include "view/piano/piano_widget.h"
#include "view/undo/undo_presenter.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

class PianoAreaFixture : public audio::test::EngineTest {
protected:
    static constexpr int kPatternStart = 1920;

    void SetUp() override {
        EngineTest::SetUp();
        work = OpenFixtureWork(1920 * 40);
        work->AddTone(0, QStringLiteral("C大调"));
        track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        work->AddTrack(track);
        pattern_a = std::make_shared<SingPattern>(QStringLiteral("A"), kPatternStart, 7680, 0, 7680);
        track->AddPattern(pattern_a);
        presenter = std::make_unique<UndoPresenter>(nullptr, *CurrentDocument());
        presenter->InitSn();
        // The bar above the area, as the dock's title bar holds it.
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        area = new PianoArea(*CurrentDocument(), host.get());
        area->InitViews();
        area->InitConnections();
        area->setFixedSize(1280, 720);
        layout->addWidget(area->GetToolBar());
        layout->addWidget(area);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void TearDown() override {
        host.reset();
        presenter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MenuEditObj::GetInstance()->SetTool(1, 0);
        MenuEditObj::GetInstance()->SetTool(2, 1);
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        // The bus does not own its providers: a test that started one releases it with the bus.
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    std::shared_ptr<Note> AddNote(const std::shared_ptr<SingPattern>& pattern, int start, int length, int key) const {
        auto note = std::make_shared<Note>(start, length, key);
        pattern->AddNote(note);
        pattern->SortNotes();
        work->CheckPatternNotes(pattern);
        return note;
    }
    /// As the arrangement opens a pattern.
    static void Open(const std::shared_ptr<SingTrack>& t, const std::shared_ptr<SingPattern>& p) {
        emit PianoModuleService::GetInstance()->SwitchPattern(t, p);
    }
    /// A key pressed in the window that holds the area.
    void Press(int key) const { QTest::keyClick(host.get(), static_cast<Qt::Key>(key)); }

    PianoState* controller() const { return area->controller(); }
    PianoWidget* view() const { return area->piano_widget(); }
    PianoToolBar* bar() const { return area->GetToolBar(); }
    template <typename T = QPushButton>
    T* Find(const char* name) const {
        return bar()->findChild<T*>(QString::fromLatin1(name));
    }
    QUndoStack* stack() const { return CurrentDocument()->stack(); }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern_a;
    std::unique_ptr<UndoPresenter> presenter;
    std::unique_ptr<QWidget> host;
    PianoArea* area = nullptr;
};

}  // namespace zerlin::test
