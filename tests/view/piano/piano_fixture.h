#pragma once
// A piano roll (controller and view) over a small open work: 4/4 at 120 BPM (960 ticks a
// second), 1/16 grid, key "C大调"; one singing track holding pattern A (ticks 1920..9600) and
// pattern B (ticks 11520..15360); the undo presenter on the bus; the engine on the null device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QUndoStack>

#include <memory>

#include "ai/engine/fragment_feature.h"
#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "audio/support/engine_fixture.h"
#include "audio/voice_outlines.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/rendering/singing_queue.h"
#include "view/editor/editor_fixture.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/sing_note_item.h"
#include "view/undo/undo_presenter.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

class PianoFixture : public audio::test::EngineTest {
protected:
    static constexpr int kPatternStart = 1920;

    void SetUp() override {
        EngineTest::SetUp();
        // Left over from a program's earlier tests, they would follow a bus that is gone.
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        // Listening before any edit, as from start-up.
        SingingQueue::GetInstance()->Clear();
        work = OpenFixtureWork(1920 * 40);
        work->AddTone(0, QStringLiteral("C大调"));
        track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        work->AddTrack(track);
        pattern_a = std::make_shared<SingPattern>(QStringLiteral("A"), kPatternStart, 7680, 0, 7680);
        pattern_b = std::make_shared<SingPattern>(QStringLiteral("B"), 11520, 3840, 0, 3840);
        track->AddPattern(pattern_a);
        track->AddPattern(pattern_b);
        presenter = std::make_unique<UndoPresenter>(nullptr, *CurrentDocument());
        presenter->InitSn();
        UseTool(0);
        controller = std::make_unique<PianoState>(*CurrentDocument());
        view = std::make_unique<PianoWidget>(controller.get());
        view->resize(83 + 1000, 35 + 600);
        view->show();
        ZLGraphicsWidget::SendResizeEvent(view.get());
    }

    void TearDown() override {
        view.reset();
        controller.reset();
        presenter.reset();
        MenuEditObj::GetInstance()->SetTool(1, 0);
        // They follow the bus, which goes next.
        Singleton<VoiceOutlines>::DestroyInstance();
        Singleton<RenderProgress>::DestroyInstance();
        Singleton<AudioControl>::DestroyInstance();
        Singleton<UserWorkCenter>::DestroyInstance();
        Singleton<ModelProvider>::DestroyInstance();
        EngineTest::TearDown();
    }

    /// Adds a note to a pattern, checked as the work checks them.
    static std::shared_ptr<Note> AddNote(const std::shared_ptr<SingPattern>& pattern, int start, int length, int key) {
        auto note = std::make_shared<Note>(start, length, key);
        pattern->AddNote(note);
        pattern->SortNotes();
        UserWorkCenter::GetInstance()->GetCurrentWork()->CheckPatternNotes(pattern);
        return note;
    }

    void Open(const std::shared_ptr<SingPattern>& pattern) { controller->SwitchPattern(track, pattern); }

    /// A rendered fragment over the whole of `pattern`, to carry a reply of 5-ms frames: its
    /// frames spread from the first syllable to the last, frame 0 to 7.95 s.
    static std::shared_ptr<FragmentFeature> FragmentOver(const std::shared_ptr<SingPattern>& pattern) {
        auto fragment = std::make_shared<FragmentFeature>();
        fragment->pattern_id() = pattern->pattern_id();
        fragment->set_real_pos(pattern->real_pos());
        fragment->set_real_dur(pattern->real_dur());
        for (int frame : {0, 1590}) {
            auto syllable = std::make_shared<SyllableFeature>();
            syllable->notes().append(std::make_shared<NoteFeature>(frame, 60));
            syllable->phone_ids() = {20, 21, 22};
            fragment->syllables().append(syllable);
        }
        return fragment;
    }

    /// The note tool of the notes area, announced as the tool bar does.
    void UseTool(int tool) {
        MenuEditObj::GetInstance()->SetTool(1, tool);
        if (controller) {
            emit controller->SnPianoToolChanged();
        }
    }

    QWidget* viewport() const { return view->viewport(); }
    double px() const { return controller->PixelsPerTick(); }
    double h() const { return controller->RowHeight(); }
    /// Viewport point at an absolute tick (a multiple of 10 at factor 1 lands exactly on it), in
    /// the middle of the row of `key`.
    QPoint At(int tick, double key) const {
        return view->mapFromScene(QPointF(tick * px() + 0.01, (127.5 - key) * h()));
    }
    SingNoteItem* Item(const std::shared_ptr<Note>& note) const { return controller->GetNoteItem(note); }
    QUndoStack* stack() const { return CurrentDocument()->stack(); }
    static int PlayTick() { return AudioControl::GetInstance()->GetPosTick(); }

    std::shared_ptr<Work> work;
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern_a;
    std::shared_ptr<SingPattern> pattern_b;
    std::unique_ptr<UndoPresenter> presenter;
    std::unique_ptr<PianoState> controller;
    std::unique_ptr<PianoWidget> view;
};

}  // namespace zerlin::test
