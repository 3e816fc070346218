/*
 * Drives the stack of parameter panels through real mouse and wheel events and checks the sizes,
 * button states and signals that result. Panels are requested through the controller, whose
 * signals the fixture connects to the area, so the controller must exist before the area and the
 * area before the first panel. The first group of tests covers stacking, resizing, closing and
 * wheel handling. The second follows a choice from the tool bar to the canvas, and from the
 * canvas's picker back to the tool bar. The picker is a singleton that outlives each test, so its
 * tool is put back at the end.
 */
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/services/piano_module_service.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/params/params_value_scale.h"
#include "view/piano/params/params_area.h"
#include "view/piano/params/params_widget.h"
#include "view/piano/params/params_canvas.h"
#include "view/piano/params/toolbar/params_tool_bar.h"
#include "view/piano/piano_fixture.h"

namespace zerlin::test {
namespace {

// The panel stack over a 1000 x 600 stand-in for the piano area, wired to the controller as the
// piano area wires it.
class ParamsPanelsTest : public PianoFixture {
protected:
    void SetUp() override {
        PianoFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 600);
        area = new ParamsArea(controller.get(), host.get());
        // The width is pinned but the height is left free, because the tests read it as the sum of
        // the panel heights.
        area->setFixedWidth(1000);
        QObject::connect(controller.get(), &PianoState::SnAddNewParamsWidget, area, &ParamsArea::AddNewParamsPanel);
        QObject::connect(controller.get(), &PianoState::SnRemoveParamsWidget, area, &ParamsArea::RemoveParamsWidget);
        host->show();
    }
    void TearDown() override {
        // Deleting the host deletes the area with it, while the controller the area was built on
        // still exists. Objects queued with deleteLater are then flushed before the base fixture
        // takes down the rest.
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tests below change the picker's tool for slot 3. Without this reset their choice would
        // carry over into the next test.
        MenuEditObj::GetInstance()->SetTool(3, 1);
        PianoFixture::TearDown();
    }

    static ParamsToolBar* Bar(QWidget* panel) { return panel->findChild<ParamsToolBar*>(); }
    static ParamsWidget* Body(QWidget* panel) { return panel->findChild<ParamsWidget*>(); }
    // Buttons are found by object name at any depth, and a name that matches nothing gives null.
    // Renaming a button in the tool bar therefore breaks these tests at run time, not at compile
    // time.
    static QPushButton* Button(QWidget* panel, const char* name) {
        return panel->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QString Text(ParamsToolBar* bar, const char* name) {
        return bar->findChild<QPushButton*>(QString::fromLatin1(name))->text();
    }
    /// Opens a pattern and announces it, as the piano area does.
    void Switch(const std::shared_ptr<SingPattern>& pattern) {
        Open(pattern);
        emit controller->SnSwitchPattern();
    }
    // Both positions are in the area's own coordinates. QTest delivers the events straight to the
    // area, even where a panel covers that point.
    void Drag(int from_y, int to_y) {
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, {500, from_y});
        QTest::mouseMove(area, {500, to_y});
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, {500, to_y});
    }

    std::unique_ptr<QWidget> host;
    // Owned by the host as its child, so it must not be used once the host has been reset.
    ParamsArea* area = nullptr;
};

TEST_F(ParamsPanelsTest, NewPanelsStackUpwardsFromTheBottom) {
    QSignalSpy margins(PianoModuleService::GetInstance(), &PianoModuleService::SetScrollBarBottomMargin);
    Open(pattern_a);
    controller->AddParamsWidget();
    EXPECT_EQ(area->height(), 150);
    // QRect::bottom() is y + height - 1, hence the + 1: 450 + 150 - 1 + 1 = 600, the host's
    // height.
    EXPECT_EQ(area->geometry().bottom() + 1, host->height());
    // value(0) gives null on an empty list, so a missing panel fails the assertion below instead
    // of indexing out of range.
    QWidget* first = area->Panels().value(0);
    ASSERT_NE(first, nullptr);

    controller->AddParamsWidget();
    EXPECT_EQ(area->height(), 300);
    EXPECT_EQ(area->y(), 300);
    ASSERT_EQ(area->Panels().size(), 2);
    EXPECT_EQ(area->Panels()[1], first);  // the newest is on top
    // Pending events get a turn before the spy is read. Taking the last emission makes the check
    // independent of how many margins were announced on the way to 300.
    QCoreApplication::processEvents();
    ASSERT_FALSE(margins.isEmpty());
    EXPECT_EQ(margins.last().value(0).toInt(), 300);
}

TEST_F(ParamsPanelsTest, DraggingATopEdgeStopsAt30PixelsAndAtTheParentsHeight) {
    controller->AddParamsWidget();
    controller->AddParamsWidget();
    QCoreApplication::processEvents();
    QWidget* top = area->Panels()[0];
    ASSERT_EQ(top->y(), 0);

    // The pointer travels 499 px down on a 150 px panel, so the height stops at the minimum of 30.
    // The area shrinks to 30 + 150 = 180 and keeps its bottom edge in place: 600 - 180 = 420.
    Drag(1, 500);  // far down
    EXPECT_EQ(top->height(), 30);
    EXPECT_EQ(area->height(), 180);
    EXPECT_EQ(area->y(), 420);

    QCoreApplication::processEvents();
    // The limit of 600 applies to the dragged panel, not to the stack. With the 150 px panel
    // below, the area reaches 750 and its top lies at 600 - 750 = -150, above the host.
    Drag(top->y(), top->y() - 2000);  // far up
    EXPECT_EQ(top->height(), 600);
    EXPECT_EQ(area->height(), 750);
    EXPECT_EQ(area->y(), -150);
}

TEST_F(ParamsPanelsTest, TopEdgeGripIsStrictlyInsideThreePixels) {
    controller->AddParamsWidget();
    controller->AddParamsWidget();
    QCoreApplication::processEvents();
    QWidget* lower = area->Panels()[1];
    const int edge = lower->y();
    ASSERT_EQ(edge, 150);
    EXPECT_EQ(area->PanelEdgeAt(edge - 3), nullptr);
    EXPECT_EQ(area->PanelEdgeAt(edge + 3), nullptr);
    EXPECT_EQ(area->PanelEdgeAt(edge - 2), lower);
    EXPECT_EQ(area->PanelEdgeAt(edge + 2), lower);

    Drag(edge + 3, edge - 50);  // misses the edge: nothing moves
    EXPECT_EQ(lower->height(), 150);
    // Growth equals the pointer's travel, not its distance from the edge: from 152 up to 100 is 52
    // px, and 150 + 52 = 202.
    Drag(edge + 2, edge - 50);
    EXPECT_EQ(lower->height(), 202);
}

TEST_F(ParamsPanelsTest, AddButtonShowsOnlyBelowThreePanelsAndCloseRemovesItsOwnPanel) {
    Open(pattern_a);
    controller->AddParamsWidget();
    controller->AddParamsWidget();
    controller->AddParamsWidget();
    const QList<QWidget*> panels = area->Panels();
    ASSERT_EQ(panels.size(), 3);
    for (QWidget* panel : panels) {
        // isHidden() reports the button's own hidden flag, so the result does not depend on
        // whether its parents are on screen.
        EXPECT_TRUE(Button(panel, "add_params_btn_")->isHidden());
    }
    // The guarded pointer shows that the panel is really destroyed once deferred deletes are
    // flushed, not merely taken out of the list. After that, panels[1] dangles and must not be
    // dereferenced.
    QPointer<QWidget> closed = panels[1];
    QTest::mouseClick(Button(panels[1], "params_close_"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(area->Panels(), (QList<QWidget*>{panels[0], panels[2]}));
    EXPECT_EQ(area->height(), 300);
    EXPECT_EQ(controller->panel_count(), 2);
    for (QWidget* panel : area->Panels()) {
        EXPECT_FALSE(Button(panel, "add_params_btn_")->isHidden());
    }
    QTest::mouseClick(Button(panels[0], "add_params_btn_"), Qt::LeftButton);
    EXPECT_EQ(area->Panels().size(), 3);
}

TEST_F(ParamsPanelsTest, WheelOverAPanelScrollsOrZoomsThePianoViewHorizontally) {
    Open(pattern_a);
    controller->AddParamsWidget();
    ParamsWidget* body = Body(area->Panels()[0]);
    auto* bar = view->horizontalScrollBar();
    // Starting from the middle leaves room to scroll either way, so a bar already at its limit
    // cannot hide the movement.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    const QPointF pos(300, 40);
    QWheelEvent sideways(pos, body->mapToGlobal(pos), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(body, &sideways);
    EXPECT_NE(bar->value(), before);

    const double factor = controller->scale_x()->factor();
    QWheelEvent zoom(pos, body->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(body, &zoom);
    EXPECT_NE(controller->scale_x()->factor(), factor);
}

TEST_F(ParamsPanelsTest, RapPatternPanelsStartInPitchTrend) {
    // The rap type is set before the panel exists, since this test is about the state a panel is
    // created in.
    pattern_b->set_rap_type(1);
    Open(pattern_b);
    controller->AddParamsWidget();
    QWidget* panel = area->Panels()[0];
    ParamsWidget* body = Body(panel);
    EXPECT_EQ(body->value_scale()->up_label()->text(), QStringLiteral("+10"));
    EXPECT_EQ(body->value_scale()->down_label()->text(), QStringLiteral("-10"));
    EXPECT_TRUE(body->canvas()->rap_edit());
    EXPECT_EQ(Text(Bar(panel), "edit_type_btn_"), QStringLiteral("音高趋势"));
}

// The tool bar of a panel; the pattern is opened first, as the piano area does.
class ParamsToolBarTest : public ParamsPanelsTest {
protected:
    ParamsToolBar* AddPanel() {
        // Index 0 is the panel just added, so the bar returned belongs to it even when others are
        // open.
        controller->AddParamsWidget();
        return Bar(area->Panels()[0]);
    }
};

TEST_F(ParamsToolBarTest, NewPanelEditsEnergyPreviewsVolumeAndSwapsThem) {
    Open(pattern_a);
    ParamsToolBar* bar = AddPanel();
    EXPECT_EQ(Text(bar, "edit_type_btn_"), QStringLiteral("力度"));
    EXPECT_EQ(Text(bar, "preview_type_btn_"), QStringLiteral("音量"));
    EXPECT_FALSE(bar->edit_menu()->actions().contains(bar->trend_edit_entry()));
    ParamsCanvas* canvas = Body(area->Panels()[0])->canvas();
    EXPECT_EQ(canvas->edit_type(), kCurveEnergy);
    EXPECT_EQ(canvas->preview_type(), kCurveVolume);

    QSignalSpy edits(bar, &ParamsToolBar::SignalEditType);
    QSignalSpy previews(bar, &ParamsToolBar::SignalPreviewType);
    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("exchange_btn_")), Qt::LeftButton);
    EXPECT_EQ(Text(bar, "edit_type_btn_"), QStringLiteral("音量"));
    EXPECT_EQ(Text(bar, "preview_type_btn_"), QStringLiteral("力度"));
    ASSERT_EQ(edits.size(), 1);
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(edits[0][0].toInt(), kCurveVolume);
    EXPECT_EQ(previews[0][0].toInt(), kCurveEnergy);
    EXPECT_EQ(canvas->edit_type(), kCurveVolume);
    EXPECT_EQ(canvas->preview_type(), kCurveEnergy);
    EXPECT_TRUE(bar->edit_entry(kCurveVolume)->isChecked());

    // With the same curve on both sides there is nothing to exchange. The spies are cleared after
    // this trigger so that its own signal is not counted against the exchange.
    bar->preview_entry(kCurveVolume)->trigger();  // both volume now
    edits.clear();
    previews.clear();
    bar->OnExchangeBtnClicked();
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(Text(bar, "edit_type_btn_"), QStringLiteral("音量"));
}

TEST_F(ParamsToolBarTest, PitchTrendOnARapPatternTradesThePenForTheFader) {
    pattern_b->set_rap_type(3);
    Open(pattern_b);
    ParamsToolBar* bar = AddPanel();
    QWidget* panel = area->Panels()[0];
    ASSERT_TRUE(bar->edit_menu()->actions().contains(bar->trend_edit_entry()));
    // A rap pattern's panel starts in pitch trend, where the pen is disabled, so energy is chosen
    // first to make the pen clickable.
    bar->edit_entry(kCurveEnergy)->trigger();
    EXPECT_TRUE(Button(panel, "pen_btn_")->isEnabled());
    QTest::mouseClick(Button(panel, "pen_btn_"), Qt::LeftButton);
    EXPECT_EQ(bar->rap_tool(), kToolPen);

    // The spies are created after the pen click, so the single tool signal expected below is the
    // forced change from pen to fader.
    QSignalSpy tools(bar, &ParamsToolBar::SignalToolType);
    QSignalSpy trend(bar, &ParamsToolBar::SignalRapEditType);
    bar->trend_edit_entry()->trigger();
    EXPECT_FALSE(Button(panel, "pen_btn_")->isEnabled());
    EXPECT_TRUE(Button(panel, "fader_btn_")->isChecked());
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0][0].toInt(), kToolFader);
    ASSERT_EQ(trend.size(), 1);
    EXPECT_EQ(Text(bar, "edit_type_btn_"), QStringLiteral("音高趋势"));
    EXPECT_EQ(MenuEditObj::GetInstance()->GetTool(3), 7);
    EXPECT_TRUE(Body(panel)->canvas()->rap_edit());
    EXPECT_EQ(Body(panel)->canvas()->tool_type(), kToolFader);

    bar->edit_entry(kCurveVolume)->trigger();
    EXPECT_TRUE(Button(panel, "pen_btn_")->isEnabled());
    EXPECT_FALSE(Body(panel)->canvas()->rap_edit());
}

TEST_F(ParamsToolBarTest, EachPatternKindKeepsItsOwnTool) {
    pattern_b->set_rap_type(1);
    Open(pattern_a);
    ParamsToolBar* bar = AddPanel();
    QWidget* panel = area->Panels()[0];
    EXPECT_TRUE(Button(panel, "pen_btn_")->isChecked());  // none chosen yet: the pen
    QTest::mouseClick(Button(panel, "erase_btn_"), Qt::LeftButton);

    Switch(pattern_b);
    EXPECT_TRUE(bar->preview_menu()->actions().contains(bar->trend_preview_entry()));
    EXPECT_TRUE(Button(panel, "fader_btn_")->isChecked());  // none chosen yet on rap: the fader

    // Created between the two switches, these spies count the return to pattern A alone, which
    // announces each curve type exactly once.
    QSignalSpy edits(bar, &ParamsToolBar::SignalEditType);
    QSignalSpy previews(bar, &ParamsToolBar::SignalPreviewType);
    Switch(pattern_a);
    EXPECT_FALSE(bar->edit_menu()->actions().contains(bar->trend_edit_entry()));
    EXPECT_FALSE(bar->preview_menu()->actions().contains(bar->trend_preview_entry()));
    EXPECT_EQ(edits.size(), 1);
    EXPECT_EQ(previews.size(), 1);
    // The eraser picked before the switch is back, so the fader used on the rap pattern did not
    // overwrite it.
    EXPECT_TRUE(Button(panel, "erase_btn_")->isChecked());
    EXPECT_EQ(bar->normal_tool(), kToolEraser);
}

TEST_F(ParamsToolBarTest, ToolPickedWithTheCanvasPickerChecksItsButton) {
    Open(pattern_a);
    ParamsToolBar* bar = AddPanel();
    QWidget* panel = area->Panels()[0];
    ParamsCanvas* canvas = Body(panel)->canvas();
    ASSERT_TRUE(Button(panel, "pen_btn_")->isChecked());

    const QPoint press(200, 60);
    QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, press);
    auto* picker = MenuEditObj::GetInstance();
    ASSERT_TRUE(picker->isVisible());
    // The picker's buttons in tool order: pen, eraser, fader.
    QList<QWidget*> buttons;
    // The picker's children include its layout, which is not a widget, so the cast filters it out
    // before the buttons are counted.
    for (QObject* child : picker->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            buttons.append(widget);
        }
    }
    ASSERT_EQ(buttons.size(), 3);
    // Forces the layout to place the buttons now. Otherwise their centres could be read before
    // they have their final geometry.
    picker->layout()->activate();
    const QPoint eraser = buttons[1]->mapToGlobal(buttons[1]->rect().center());
    // The button is still held from the press on the canvas, so the move and release go to the
    // canvas too, with the eraser's position converted to canvas coordinates. The release is what
    // makes the choice.
    QTest::mouseMove(canvas, canvas->mapFromGlobal(eraser));
    QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, canvas->mapFromGlobal(eraser));

    EXPECT_EQ(picker->GetTool(3), 2);
    EXPECT_TRUE(Button(panel, "erase_btn_")->isChecked());
    EXPECT_FALSE(Button(panel, "pen_btn_")->isChecked());
    EXPECT_EQ(canvas->tool_type(), kToolEraser);
    EXPECT_EQ(bar->normal_tool(), kToolEraser);
}

}  // namespace
}  // namespace zerlin::test
