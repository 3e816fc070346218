/*
 * Drives the song lanes (mark, tempo, beat and tone) with synthetic mouse events and checks the
 * result in the song model, the undo stack and the toast text. A test seeds the model directly,
 * which leaves the undo stack empty, then paints the lanes so that hit rectangles exist, sends a
 * gesture to the scene and compares the model as short strings. Menus and dialogs opened by a
 * gesture are answered from a timer while the gesture is still running. Horizontal positions
 * follow a scale of 0.1 px per tick, so a 4/4 bar of 1920 ticks is 192 px wide.
 */
#include <QAbstractButton>
#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

#include "app/isolated_user.h"
#include "app/services/track_module_service.h"
#include "view/dialog/bpm_setting_dialog.h"
#include "view/dialog/time_signature_setting_dialog.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/track/control/beat_area_op.h"
#include "view/track/control/control_area.h"
#include "view/track/control/control_area_op.h"
#include "view/track/control/lane_header.h"
#include "view/track/control/mark_area_op.h"
#include "view/track/control/mark_widget.h"
#include "view/track/control/tempo_area_op.h"
#include "view/track/control/tone_area_op.h"
#include "view/track/track_fixture.h"
#include "view/widget/menu_set_beat.h"
#include "works/bean/beat.h"
#include "works/bean/song_mark.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"

namespace zerlin::test {
namespace {

// Scene y in the middle of each lane with all four shown.
constexpr double kMarkY = 18;
// Lanes are 32 px high and the first one starts at y 2, so the second spans 34 to 66 and its
// middle is 50; the next two follow 32 px further down each.
constexpr double kTempoY = 50;
constexpr double kBeatY = 82;
constexpr double kToneY = 114;

/// The arrangement with the song lanes open, all four shown, in an isolated settings file.
class SongLanesTest : public TrackFixture {
protected:
    // The order matters: the settings provider is initialised after the isolated user exists, the
    // preference is written through that provider, and the header column is built last, when the
    // area is already switched on.
    void SetUp() override {
        TrackFixture::SetUp();
        user_ = std::make_unique<IsolatedUser>();
        ModelProvider::GetInstance()->InitLocalProvider();
        Set("preferences_control_area", true);
        emit state->SnControlAreaTypeChanged();
        column = std::make_unique<ControlArea>(state.get(), nullptr);
    }
    // The column was built on the fixture's state, so it has to go before the base class tears
    // down.
    void TearDown() override {
        column.reset();
        TrackFixture::TearDown();
    }

    // Only stores the value. A test that wants the lanes to react must also emit
    // SnControlAreaTypeChanged or rebuild the column.
    static void Set(const char* key, const QVariant& value) {
        ModelProvider::GetInstance()->SetSetting("preferences", key, value);
    }
    ControlAreaOp* lanes() const { return scene()->control_area(); }
    /// Paints the lanes as the scene does, which rebuilds their hit rectangles.
    void Repaint() const {
        // 2000 px reach tick 20000, past the tick 19200 that the marker tests use as the song's
        // end, so a tag missing there is not just outside the painted area.
        QImage image(2000, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        lanes()->Paint(&painter, QRectF(image.rect()));
    }
    // Delivers one scene mouse event synchronously, bypassing the view's own event translation.
    // The screen position is still computed from the view, so scene and global coordinates agree.
    void Send(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(view->viewport()->mapToGlobal(view->mapFromScene(pos)));
        // As in Qt's own events, a move names no causing button. The held buttons are filled in
        // for a press only, so the moves inside Drag report none and a drag has to be remembered
        // from its press.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
        event.setButtons(type == QEvent::GraphicsSceneMousePress ? button : Qt::NoButton);
        // Start unaccepted, so that an accepted event means a handler took it.
        event.setAccepted(false);
        QApplication::sendEvent(scene(), &event);
    }
    void Hover(QPointF pos) {
        // Paint first: after a change to the model the hit rectangles are those of the previous
        // paint, and the move would be tested against old positions.
        Repaint();
        Send(QEvent::GraphicsSceneMouseMove, pos);
    }
    /// Hover, press at `from`, move to `to`, release there.
    void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
        Hover(from);
        Send(QEvent::GraphicsSceneMousePress, from, button);
        Send(QEvent::GraphicsSceneMouseMove, to);
        Send(QEvent::GraphicsSceneMouseRelease, to, button);
    }
    /// Runs `gesture`; whatever modal dialog or pop-up menu it opens is handed to `answer` (and
    /// closed if still open). Returns whether one opened.
    static bool Answering(const std::function<void()>& gesture, const std::function<void(QWidget*)>& answer) {
        bool opened = false;
        // A modal exec() blocks inside gesture(), so the answer must come from its nested event
        // loop. The zero timer is queued beforehand and fires as soon as that loop spins. A modal
        // dialog is looked for before a pop-up.
        QTimer::singleShot(0, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            if (shown == nullptr) {
                shown = QApplication::activePopupWidget();
            }
            if (shown == nullptr) {
                return;
            }
            opened = true;
            answer(shown);
            if (shown->isVisible()) {
                shown->close();
            }
        });
        gesture();
        // When nothing blocked, the timer has not fired yet. Running it here covers menus shown
        // without a nested loop, and lets the lambda finish while the locals it captured by
        // reference still exist.
        QApplication::processEvents();
        return opened;
    }
    // Precondition: `menu` is a QMenu. The text must match exactly, including the leading space
    // that the header menu's entries have. Triggering an action from code does not hide the menu;
    // Answering closes it afterwards.
    static void Choose(QWidget* menu, const QString& entry) {
        for (QAction* action : qobject_cast<QMenu*>(menu)->actions()) {
            if (action->text() == entry) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }
    // Lists tempos in model order as "bpm@tick". The number is formatted without trailing zeros,
    // so 120.0 at tick 0 reads "120@0".
    QStringList Tempos() const {
        QStringList list;
        for (int i = 0; i < work->GetTempoCount(); ++i) {
            list << QStringLiteral("%1@%2").arg(work->GetTempo(i)->bpm()).arg(work->GetTempo(i)->pos());
        }
        return list;
    }
    // Lists markers in model order as "text@tick", so a comparison checks names, positions, order
    // and count at once.
    QStringList Marks() const {
        QStringList list;
        for (int i = 0; i < work->GetMarkCount(); ++i) {
            list << QStringLiteral("%1@%2").arg(work->GetMark(i)->mark()).arg(work->GetMark(i)->pos());
        }
        return list;
    }
    // Covers the first time signature only, the one the beat lane tests edit.
    QString Beat0() const {
        return QStringLiteral("%1/%2").arg(work->GetBeat(0)->numerator()).arg(work->GetBeat(0)->denominator());
    }

    std::unique_ptr<IsolatedUser> user_;
    std::unique_ptr<ControlArea> column;  // the header column, which sets the area's height
};

TEST_F(SongLanesTest, LanesStackInOrderAndHidingOneFromTheHeaderMenuAnimatesTheArea) {
    column->show();
    TrackScaleYAxis* y_axis = state->GetTrackHeightScale();
    // Four lanes of 32 px plus the 2 px above the first: 4 * 32 + 2 = 130.
    EXPECT_EQ(y_axis->control_area_height(), 130.0f);
    EXPECT_EQ(column->height(), 130);
    const std::pair<ControlOp*, QPair<int, int>> stacked[] = {{lanes()->mark_lane(), {2, 34}},
                                                              {lanes()->tempo_lane(), {34, 66}},
                                                              {lanes()->beat_lane(), {66, 98}},
                                                              {lanes()->tone_lane(), {98, 130}}};
    for (const auto& [lane, range] : stacked) {
        EXPECT_EQ(std::pair(lane->GetTop(), lane->GetBottom()), range) << lane->metaObject()->className();
    }

    const bool opened = Answering([&] { QTest::mouseRelease(column.get(), Qt::RightButton, {}, QPoint(50, 50)); },
                                  [](QWidget* menu) {
                                      EXPECT_EQ(menu->width(), 85);
                                      Choose(menu, QStringLiteral(" 曲速"));
                                  });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_tempo_track", true));
    // The lanes below the hidden one move up by 32 px at once; only the heights of the header and
    // the area are animated.
    EXPECT_EQ(std::pair(lanes()->beat_lane()->GetTop(), lanes()->beat_lane()->GetBottom()), std::pair(34, 66));
    EXPECT_EQ(std::pair(lanes()->tone_lane()->GetTop(), lanes()->tone_lane()->GetBottom()), std::pair(66, 98));

    // The animations are found as children of the column and moved by hand, so the test does not
    // wait for real time.
    const auto animations = column->findChildren<QVariantAnimation*>();
    ASSERT_EQ(animations.size(), 2) << "the header and the area";
    for (QVariantAnimation* animation : animations) {
        EXPECT_EQ(animation->duration(), 150);
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InCubic);
        animation->setCurrentTime(75);
    }
    // Halfway through, InCubic has covered 0.5^3 = 0.125 of the way, so a height going from 130 to
    // 98 would be near 126. The test only demands a value strictly in between.
    EXPECT_GT(y_axis->control_area_height(), 98.0f);
    EXPECT_LT(y_axis->control_area_height(), 130.0f);
    for (QVariantAnimation* animation : animations) {
        animation->setCurrentTime(150);
    }
    // Three lanes are left: 3 * 32 + 2 = 98.
    EXPECT_EQ(y_axis->control_area_height(), 98.0f);
    EXPECT_EQ(column->height(), 98);
    EXPECT_EQ(column->tempo_area()->height(), 0);
}

TEST_F(SongLanesTest, UncheckingTheOnlyShownLaneClosesTheAreaAndKeepsTheLane) {
    // Leaves the tone lane as the only one shown, for a height of 32 + 2 = 34.
    Set("preferences_mark_track", false);
    Set("preferences_tempo_track", false);
    Set("preferences_beat_track", false);
    Set("preferences_tone_track", true);
    emit state->SnControlAreaTypeChanged();
    column.reset();
    // A column built after the preferences are set takes the one-lane height directly, with no
    // animation to run through first.
    column = std::make_unique<ControlArea>(state.get(), nullptr);
    EXPECT_EQ(state->GetTrackHeightScale()->control_area_height(), 34.0f);
    // What the header column's control-area button does when it is clicked.
    QObject::connect(state.get(), &TrackState::SnClickControlAreaButton, state.get(), [this] {
        Set("preferences_control_area", false);
        emit state->SnOpenControlArea(false);
    });

    // The column is only 34 px high here, so the click is at y 10 instead of the 50 used with four
    // lanes.
    Answering([&] { QTest::mouseRelease(column.get(), Qt::RightButton, {}, QPoint(50, 10)); },
              [](QWidget* menu) { Choose(menu, QStringLiteral(" 调号")); });

    // The last lane's own preference stays on. What gets switched off is the area as a whole, by
    // way of the button signal handled above.
    EXPECT_TRUE(ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_tone_track", false));
    EXPECT_FALSE(lanes()->is_open());
    for (QVariantAnimation* animation : column->findChildren<QVariantAnimation*>()) {
        animation->setCurrentTime(150);
    }
    EXPECT_EQ(state->GetTrackHeightScale()->control_area_height(), 0.0f);
    EXPECT_EQ(lanes()->tone_lane()->GetTop(), 2) << "the lane stays stacked for the next opening";
}

TEST_F(SongLanesTest, TheRefreshRequestIsAnsweredWithAClickOnTheAreaButton) {
    QSignalSpy clicks(state.get(), &TrackState::SnClickControlAreaButton);
    emit TrackModuleService::GetInstance()->SnRefreshControlAreaTrack();
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SongLanesTest, PositionLabelShowsTimeOverBarAndBeat) {
    // Tempos are cleared first so that 125 BPM is the only one: 125 * 480 / 60 = 1000 ticks a
    // second, which makes a tick equal a millisecond in the label.
    work->ClearTempos();
    work->AddTempo(0, 125.0f);  // 1000 ticks a second
    work->AddBeat(2, 3, 4);     // bar 2 starts at tick 3840
    // Bars are shown from 1 and beats from 0. Tick 61234 is 57394 past the change to 3/4, whose
    // bars last 1440 ticks: 39 full bars leave 1234, which is beat 2, and 2 + 39 + 1 gives bar 42.
    const std::pair<int, const char*> cases[] = {
        {0, "00:00:000\n1 | 0"},    {5, "00:00:005\n1 | 0"},      {50, "00:00:050\n1 | 0"},
        {1919, "00:01:919\n1 | 3"}, {5760, "00:05:760\n4 | 1"}, {61234, "01:01:234\n42 | 2"},
    };
    for (const auto& [tick, text] : cases) {
        EXPECT_EQ(lanes()->FormatPosition(tick), QString::fromUtf8(text)) << tick;
    }
}

TEST_F(SongLanesTest, HitTestFindsTheValueZoneEvenPastANarrowBand) {
    work->AddTempo(100, 90.0f);  // band 0..10 px, narrower than the value zone
    TempoAreaOp* tempo = lanes()->tempo_lane();
    // The start tempo's band ends at x 10, yet 16 and 40 still hit its value zone, which lies over
    // the next tempo's band. At 60 that zone has ended and the body of tempo 1 answers. A point in
    // another lane gives no hit and index -1.
    const std::tuple<double, double, int, int> cases[] = {
        {5, kTempoY, ControlOp::kHitBody, 0},   {16, kTempoY, ControlOp::kHitValue, 0},
        {40, kTempoY, ControlOp::kHitValue, 0}, {60, kTempoY, ControlOp::kHitBody, 1},
        {40, kBeatY, ControlOp::kHitNone, -1},
    };
    for (const auto& [x, y, kind, index] : cases) {
        Hover({x, y});
        EXPECT_EQ(tempo->hit_kind(), kind) << x << "," << y;
        EXPECT_EQ(tempo->hit_index(), index) << x << "," << y;
    }
}

TEST_F(SongLanesTest, TempoInsertAtTheSnappedPlayHeadAndNotWhereOneStands) {
    AudioControl::GetInstance()->SeekToTick(0);
    emit state->SnInsertTempo();
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("相同位置已存在曲速"));
    // A refused insert leaves no undo step behind.
    EXPECT_EQ(stack()->count(), 0);

    // Tick 1000 is off the grid and snaps back to 960.
    AudioControl::GetInstance()->SeekToTick(1000);
    Send(QEvent::GraphicsSceneMouseDoubleClick, {100, kTempoY});
    EXPECT_EQ(Tempos(), (QStringList{QStringLiteral("120@0"), QStringLiteral("120@960")}));
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(SongLanesTest, TempoDraggedOntoAnotherLeavesOneAndOneUndoRestoresBoth) {
    work->AddTempo(1920, 100.0f);
    work->AddTempo(3840, 90.0f);
    // Tempo 3840 starts at x 384, so the press is about 5 px into its body, short of the value
    // zone. Moving by 192 px puts it exactly on the tempo at 1920.
    Drag({389.05, kTempoY}, {197.05, kTempoY});  // 1920 ticks to the left
    EXPECT_EQ(work->GetTempoCount(), 2);
    EXPECT_EQ(work->GetTempo(1)->pos(), 1920);
    EXPECT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_EQ(Tempos(), (QStringList{QStringLiteral("120@0"), QStringLiteral("100@1920"), QStringLiteral("90@3840")}));

    Drag({389.05, kTempoY}, {389.05, kTempoY});
    Drag({5, kTempoY}, {300, kTempoY});
    EXPECT_EQ(stack()->count(), 1) << "no movement and the start tempo push nothing";
    // The undone drag still counts as one step, and a new push would replace it and leave the
    // count at 1. Only the index, which would become 1, shows that nothing was pushed.
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(SongLanesTest, RightClickDeletesATempoButNotTheStartOne) {
    work->AddTempo(1920, 100.0f);
    // A drag without distance is a click. For the start tempo it must open no menu, so the answer
    // is empty and only the return value and the toast matter.
    const bool start_menu = Answering([&] { Drag({5, kTempoY}, {5, kTempoY}, Qt::RightButton); }, [](QWidget*) {});
    EXPECT_FALSE(start_menu);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("无法操作起始位置曲速"));

    // The tempo at tick 1920 starts at x 192, so 200 is 8 px into its body, where a right click
    // gives the delete menu and not the value dialog.
    const bool menu = Answering([&] { Drag({200, kTempoY}, {200, kTempoY}, Qt::RightButton); },
                                [](QWidget* shown) { Choose(shown, QStringLiteral("删除曲速")); });
    EXPECT_TRUE(menu);
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("120@0")});
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(SongLanesTest, ValueZoneOpensTheBpmDialogWhoseValueIsClamped) {
    // x 20 lies in the start tempo's value zone. Unlike the body, it opens the dialog for either
    // button: the right one here, the left one further down.
    const bool opened = Answering([&] { Drag({20, kTempoY}, {20, kTempoY}, Qt::RightButton); },
                                  [](QWidget* shown) {
                                      auto* dialog = qobject_cast<BPMSettingDialog*>(shown);
                                      ASSERT_NE(dialog, nullptr);
                                      EXPECT_EQ(dialog->bpm_field()->text(), QStringLiteral("120.0"));
                                      // 500 is above the upper limit and is stored as 400.
                                      dialog->bpm_field()->setText(QStringLiteral("500"));
                                      dialog->post_button()->click();
                                  });
    ASSERT_TRUE(opened);
    EXPECT_EQ(Tempos(), QStringList{QStringLiteral("400@0")});
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_TRUE(Answering([&] { Drag({20, kTempoY}, {20, kTempoY}); },
                          [](QWidget* shown) { qobject_cast<QDialog*>(shown)->reject(); }));
    EXPECT_EQ(stack()->count(), 1) << "a rejected dialog pushes nothing";
}

TEST_F(SongLanesTest, PresetTimeSignaturesAreNormalisedInOneStepEach) {
    // A unit outside 1, 2, 4, 8 and 16 becomes 4 and raises the toast, so 3/5 turns into 3/4. A
    // numerator above 32 is cut to 32 silently, so 40/4 turns into 32/4.
    const struct {
        const char* text;
        const char* result;
        bool toast;
    } cases[] = {{"6/8", "6/8", false}, {"3/5", "3/4", true}, {"40/4", "32/4", false}};
    int steps = 0;
    for (const auto& c : cases) {
        // A fresh toast has no text. Without this, the message from 3/5 would still be there when
        // 40/4 expects none.
        Singleton<ZLToast>::DestroyInstance();
        const bool opened = Answering([&] { Drag({20, kBeatY}, {20, kBeatY}); }, [&](QWidget* menu) {
            // The menu's entries are presets; any "n/d" text arrives through the same signal.
            emit qobject_cast<MenuSetBeat*>(menu)->SelectBeat(QString::fromUtf8(c.text));
        });
        ASSERT_TRUE(opened) << c.text;
        EXPECT_EQ(Beat0(), QString::fromUtf8(c.result));
        EXPECT_EQ(stack()->count(), ++steps);
        EXPECT_EQ(ZLToast::GetInstance()->CurrentText(),
                  c.toast ? QStringLiteral("只支持1、2、4、8、16哦~") : QString());
    }
    // The last step went from 3/4 to 32/4, so one undo must give 3/4 and not the signature the
    // song started with.
    stack()->undo();
    EXPECT_EQ(Beat0(), QStringLiteral("3/4")) << "undo restores the signature before the last step";
}

TEST_F(SongLanesTest, UnsupportedUnitToastIsOfTheSuccessKind) {
    // Copies the icon into an image, which outlives the toast instance it came from.
    auto icon = [] {
        return ZLToast::GetInstance()->findChild<QLabel*>(QStringLiteral("tips_img"))->pixmap().toImage();
    };
    lanes()->beat_lane()->SelectBeat(work->GetBeat(0), QStringLiteral("3/5"));
    const QImage shown = icon();
    Singleton<ZLToast>::DestroyInstance();
    // Shows a toast of kind 0 on a new instance as the reference; the two icons are then compared
    // by content.
    ZLToast::GetInstance()->ShowToast(0, QStringLiteral("reference"));
    EXPECT_EQ(shown, icon());
}

TEST_F(SongLanesTest, CustomTimeSignatureIsOneEditStep) {
    // The call returns with the dialog still open, so it is looked up among the view's children
    // and needs no Answering.
    lanes()->beat_lane()->OpenCustomDialog(work->GetBeat(0));
    auto* dialog = view->findChild<TimeSignatureSettingDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->numerator_field()->setText(QStringLiteral("2"));
    dialog->denominator_field()->setText(QStringLiteral("8"));
    dialog->post_button()->click();
    EXPECT_EQ(Beat0(), QStringLiteral("2/8"));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_TRUE(stack()->text(0).startsWith(QStringLiteral("编辑拍号"))) << stack()->text(0).toStdString();
}

TEST_F(SongLanesTest, KeyMenuEditsTheClickedPointAndInsertTakesThePreferredKey) {
    work->AddTone(0, QStringLiteral("C大调"));
    // Key positions count bars, not ticks: tick 5860 lies in the bar that starts at 5760, which is
    // position 3.
    AudioControl::GetInstance()->SeekToTick(1920 * 3 + 100);
    Send(QEvent::GraphicsSceneMouseDoubleClick, {700, kToneY});
    ASSERT_EQ(work->GetToneCount(), 2);
    EXPECT_EQ(work->GetTone(1)->pos(), 3);
    EXPECT_EQ(work->GetTone(1)->tone(), QStringLiteral("-"));

    // Bar 3 starts at tick 5760, or x 576. Clicking 20 px further in hits the new point's value
    // zone, so the first key stays as it is.
    const bool opened = Answering([&] { Drag({5760 * 0.1 + 20, kToneY}, {5760 * 0.1 + 20, kToneY}); },
                                  [](QWidget* menu) { Choose(menu, QStringLiteral("A小调")); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(work->GetTone(1)->tone(), QStringLiteral("A小调"));
    // One step for the insert and one for the edit; the key added directly to the model made none.
    EXPECT_EQ(stack()->count(), 2);
}

TEST_F(SongLanesTest, PlayingTransportLeavesTheLanesToTheAddButtons) {
    AudioControl::GetInstance()->SeekToTick(1920);
    AudioControl::GetInstance()->SetPlaying(true);
    // During playback a double click inserts nothing and hovering finds no hit, while the insert
    // signal below still adds a tempo at the play head.
    Send(QEvent::GraphicsSceneMouseDoubleClick, {300, kTempoY});
    EXPECT_EQ(work->GetTempoCount(), 1);
    Hover({5, kTempoY});
    EXPECT_EQ(lanes()->tempo_lane()->hit_kind(), ControlOp::kHitNone);
    emit state->SnInsertTempo();
    EXPECT_EQ(work->GetTempoCount(), 2);
    // The audio control is a singleton that outlives this test, so the playing flag is reset here.
    AudioControl::GetInstance()->SetPlaying(false);
}

class MarkLaneTest : public SongLanesTest {
protected:
    MarkAreaOp* marks() const { return lanes()->mark_lane(); }
    MarkWidget* editor() const { return marks()->editor(); }
    /// A click (or a drag by dx) at scene x on a tag; exact binary fractions keep dx exact.
    void ClickTag(double x, double dx = 0) { Drag({x, kMarkY}, {x + dx, kMarkY}); }
};

TEST_F(MarkLaneTest, AddButtonPutsAnUnnamedMarkerOnTheGridOnce) {
    // The play head at tick 1000 snaps to 960. The second click finds that place taken and changes
    // nothing but the toast.
    AudioControl::GetInstance()->SeekToTick(1000);
    column->mark_area()->add_button()->click();
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("未命名@960")});
    column->mark_area()->add_button()->click();
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("相同位置已存在标记"));
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("未命名@960")});
    EXPECT_EQ(stack()->count(), 1);

    // The play head is still at 1000, so position 0 shows that this insert does not follow it.
    emit state->SnInsertMark(QStringLiteral("前奏部分"));
    EXPECT_EQ(work->GetMark(0)->pos(), 0) << "the example marker goes to the song's start";
}

TEST_F(MarkLaneTest, ShortDragOpensTheEditorAndALongerOneMoves) {
    work->AddMark(960, QStringLiteral("A"));
    // The tag of a marker at tick 960 starts at x 96, so 100.25 is inside it. A movement of 2 px
    // still counts as a click.
    ClickTag(100.25, 2);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(editor()->text_field()->text(), QStringLiteral("A"));
    EXPECT_EQ(editor()->text_field()->selectedText(), QStringLiteral("A"));
    EXPECT_EQ(marks()->hit_kind(), ControlOp::kHitValue) << "the tag shows red";
    EXPECT_EQ(stack()->count(), 0);
    ClickTag(100.25);
    EXPECT_FALSE(editor()->isVisible()) << "a second click hides it";

    // 3 px is enough for a move. It shifts the marker by exactly 30 ticks, to 990, with no
    // snapping to the grid.
    ClickTag(100.25, 3);
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("A@990")});
    EXPECT_EQ(stack()->count(), 1);
    // The tag now starts at x 99. Moving left by 200 px would give 990 - 2000 ticks, which is
    // limited to 0.
    ClickTag(103.25, -200);
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("A@0")}) << "left of the start gives tick 0";
}

TEST_F(MarkLaneTest, EditorRenamesOrRemovesItsMarkerInOneStep) {
    work->AddMark(960, QStringLiteral("A"));
    ClickTag(100.25);
    editor()->text_field()->setText(QStringLiteral("副歌"));
    editor()->confirm_button()->click();
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("副歌@960")});
    EXPECT_EQ(stack()->count(), 1);

    // The editor's cancel button removes the marker itself, not just the typed text, and that is
    // an undo step of its own.
    ClickTag(100.25);
    editor()->cancel_button()->click();
    EXPECT_TRUE(Marks().isEmpty());
    EXPECT_EQ(stack()->count(), 2);
    stack()->undo();
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("副歌@960")});
}

// The editor used to remember the clicked marker's index: an insert before it made "完成" rename
// the new marker, and after an undo "取消标记" deleted whatever stood at that index.
TEST_F(MarkLaneTest, EditorActsOnItsOwnMarkerWhileTheListShifts) {
    work->AddMark(960, QStringLiteral("A"));
    ClickTag(100.25);
    emit state->SnInsertMark(QStringLiteral("前奏部分"));  // now at index 0, "A" at 1
    editor()->text_field()->setText(QStringLiteral("B"));
    editor()->confirm_button()->click();
    EXPECT_EQ(Marks(), (QStringList{QStringLiteral("前奏部分@0"), QStringLiteral("B@960")}));

    ClickTag(100.25);
    stack()->undo();  // the list is rebuilt: the editor's marker is gone
    stack()->undo();
    // Both undone steps still count, so this is 2. If the cancel button pushed anything, it would
    // discard them and the count would drop to 1.
    const int steps = stack()->count();
    editor()->cancel_button()->click();
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("A@960")});
    EXPECT_EQ(stack()->count(), steps) << "a marker that is gone changes nothing";
}

TEST_F(MarkLaneTest, MarkersWithoutRoomAreNeitherDrawnNorClickable) {
    work->AddMark(960, QStringLiteral("A"));
    work->AddMark(1000, QStringLiteral("B"));  // 4 px of room
    work->AddMark(19200, QStringLiteral("C"));  // at the song's end
    Repaint();
    // "A" has only the 4 px up to "B" and "C" has no room before the end, so "B" alone gets a
    // rectangle, at 1000 * 0.1 = 100.
    ASSERT_EQ(marks()->hit_rects().size(), 1);
    EXPECT_EQ(marks()->hit_rects().first().left(), 100);
}

}  // namespace
}  // namespace zerlin::test
