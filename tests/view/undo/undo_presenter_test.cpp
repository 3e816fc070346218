#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUndoCommand>
#include <QWidget>

#include <functional>
#include <vector>

#include "edit/command/master_volume_changed_command.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/pattern_tone_command.h"
#include "edit/command/piano_cell_command.h"
#include "edit/command/song_beat_edit_command.h"
#include "edit/command/song_mark_edit_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_color_command.h"
#include "edit/command/track_index_command.h"
#include "edit/command/track_name_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

/// Counts its redo and undo calls and what the index listeners saw meanwhile.
class ProbeCommand final : public ZLUndoCommand {
public:
    ProbeCommand(bool ai, bool play, QUndoCommand* parent = nullptr) : ZLUndoCommand(parent, ai, play) {}
    int redone = 0;
    int undone = 0;

protected:
    void ApplyRedo() override { ++redone; }
    void ApplyUndo() override { ++undone; }
};

using UndoPresenterTest = UndoFixture;

TEST_F(UndoPresenterTest, PushRunsRedoOnceBeforeTheIndexIsReported) {
    auto* probe = new ProbeCommand(false, false);
    int redone_when_reported = -1;
    QObject::connect(UndoModuleService::GetInstance(), &UndoModuleService::OccursChanged, presenter.get(),
                     [&](int) { redone_when_reported = probe->redone; });
    QSignalSpy occurs(UndoModuleService::GetInstance(), &UndoModuleService::OccursChanged);
    QSignalSpy can_undo(UndoModuleService::GetInstance(), &UndoModuleService::CanUndoChanged);
    Push(probe);
    EXPECT_EQ(probe->redone, 1);
    EXPECT_EQ(redone_when_reported, 1);
    EXPECT_EQ(occurs.count(), 1);
    EXPECT_EQ(occurs.at(0).at(0).toInt(), 1);
    ASSERT_EQ(can_undo.count(), 1);
    EXPECT_TRUE(can_undo.at(0).at(0).toBool());

    Undo();
    Redo();
    EXPECT_EQ(probe->undone, 1);
    EXPECT_EQ(probe->redone, 2);
}

TEST_F(UndoPresenterTest, ClearEmptiesTheStackAndReportsIt) {
    Push(new ProbeCommand(true, true));
    Push(new ProbeCommand(true, true));
    Undo();
    QSignalSpy occurs(UndoModuleService::GetInstance(), &UndoModuleService::OccursChanged);
    QSignalSpy can_undo(UndoModuleService::GetInstance(), &UndoModuleService::CanUndoChanged);
    QSignalSpy can_redo(UndoModuleService::GetInstance(), &UndoModuleService::CanRedoChanged);
    emit UndoModuleService::GetInstance()->ClearUndoStack();
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(occurs.count(), 1);
    EXPECT_EQ(occurs.at(0).at(0).toInt(), 0);
    ASSERT_EQ(can_undo.count(), 1);
    EXPECT_FALSE(can_undo.at(0).at(0).toBool());
    ASSERT_EQ(can_redo.count(), 1);
    EXPECT_FALSE(can_redo.at(0).at(0).toBool());
}

// The history list shows each command's own text.
TEST_F(UndoPresenterTest, HistoryTexts) {
    struct Case {
        std::function<QUndoCommand*()> make;
        QString text;
    };
    const std::vector<Case> cases = {
        {[&] {
             auto* c = new TrackVolumeCommand(sing_track);
             c->SetNewVolume(-25.6131f);
             return c;
         },
         "设置响度：-25.6 dB"},
        {[&] {
             auto* c = new TrackPanCommand(sing_track);
             c->SetNewPan(-3.333333f);
             return c;
         },
         "设置声相：左 3.3"},
        {[&] {
             auto* c = new TrackPanCommand(sing_track);
             c->SetNewPan(1e-7f);
             return c;
         },
         "设置声相：居中"},
        {[&] {
             auto* c = new MasterVolumeChangedCommand();
             c->SetNewVolume(1.0f);
             return c;
         },
         "设置整体响度：1.0 dB"},
        {[&] {
             auto* c = new TrackSoloMuteCommand(sing_track);
             c->SetNewState(true, false);
             return c;
         },
         "独奏轨道"},
        {[&] {
             auto* c = new TrackSoloMuteCommand(sing_track);
             c->SetOldState(false, true);
             c->SetNewState(false, false);
             return c;
         },
         "取消静音"},
        {[&] { return new TrackNameCommand(sing_track); }, "修改轨道名称"},
        {[&] { return new TrackSingerCommand(sing_track); }, "修改轨道歌手"},
        {[&] { return new TrackIndexCommand(); }, "调整轨道顺序"},
        {[&] { return new TrackReverbCommand(sing_track); }, "设置轨道混响"},
        {[&] { return new TrackColorCommand(sing_track); }, "设置轨道颜色"},
        {[&] {
             auto* c = new TrackChangedCommand(sing_track);
             c->SetChange(false, 0);
             return c;
         },
         "添加轨道"},
        {[&] { return new NoteChangedCommand(piano.opened(), std::make_shared<Note>(0, 480, 60)); }, "添加音符"},
        {[&] { return new PianoCellCommand(8, 16); }, "编辑分割"},
        {[&] { return new SongToneEditCommand; }, "编辑调号"},
        {[&] { return new SongTempoEditCommand; }, "编辑速度"},
        {[&] {
             auto* c = new SongTempoEditCommand;
             c->RecordTempos(true);
             c->RecordTempos(false);
             return c;
         },
         "编辑速度(120)"},
        {[&] { return new SongMarkEditCommand; }, ""},
        {[&] { return new PatternToneCommand(audio_pattern); }, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QUndoCommand> command(c.make());
        EXPECT_EQ(command->text(), c.text);
    }
}

}  // namespace
}  // namespace zerlin::test
