// The edit-tool record and its right-click picker.
#include <gtest/gtest.h>

#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include "center/sensor_center.h"
#include "util/singleton.h"
#include "view/widget/menu_edit_obj.h"

namespace zerlin::test {
namespace {

// Both objects under test are singletons, so state set by one test would leak into the next unless
// the fixture clears it.
class MenuEditObjTest : public ::testing::Test {
protected:
    // Events staged before the test are taken and dropped, so a later count starts from zero.
    void SetUp() override { SensorCenter::GetInstance()->TakeStagedEvents(); }
    // The next GetInstance() builds fresh objects. The tests that read a default, such as tool 0
    // for area 4, depend on this.
    void TearDown() override {
        Singleton<MenuEditObj>::DestroyInstance();
        Singleton<SensorCenter>::DestroyInstance();
    }
    static MenuEditObj* Picker() { return MenuEditObj::GetInstance(); }
    /// The global centre of the picker's button at `index`.
    static QPointF ButtonCentre(int index) {
        // There is no null check, so `index` must be below ButtonCount() for the picker as it was
        // last shown.
        QWidget* button = Picker()->layout()->itemAt(index)->widget();
        // UpdateHover() takes global coordinates, so the button's local centre has to be mapped.
        return QPointF(button->mapToGlobal(button->rect().center()));
    }
    static int ButtonCount() { return Picker()->layout()->count(); }
};

TEST_F(MenuEditObjTest, PressAndReleaseWithoutAMoveCommitsTheAreasFirstTool) {
    const struct {
        int area;
        int other_tool;
        int first_tool;
        int stored_area;
    } cases[] = {{1, 4, 0, 1}, {2, 6, 1, 2}, {3, 7, 1, 3}, {4, 7, 2, 4}, {7, 7, 2, 4}, {-1, 7, 2, 4}};
    // Areas 7 and -1 both use the record of area 4. For {7, 7, 2, 4}, tool 7 is stored under 4,
    // opening area 7 hovers tool 2, and the commit leaves 2 under area 4.
    for (const auto& c : cases) {
        // A different tool is stored first, so the final GetTool() can match only if the commit
        // wrote it.
        Picker()->SetTool(c.stored_area, c.other_tool);
        EXPECT_TRUE(Picker()->ShowToolMenu(c.area, QPointF(400.0, 300.0))) << c.area;
        EXPECT_EQ(Picker()->GetHoverTool(), c.first_tool) << c.area;
        EXPECT_TRUE(Picker()->CommitHoverTool({})) << c.area;
        EXPECT_EQ(Picker()->GetTool(c.stored_area), c.first_tool) << c.area;
        EXPECT_EQ(Picker()->GetHoverTool(), MenuEditObj::kNoTool);
        EXPECT_FALSE(Picker()->isVisible());
    }
}

TEST_F(MenuEditObjTest, RapPickerOffersEraserAndFaderAndKeepsTheLastHoveredTool) {
    EXPECT_EQ(Picker()->GetTool(4), 0);
    Picker()->ShowToolMenu(7, QPointF(200.0, 200.0));
    ASSERT_EQ(ButtonCount(), 2);
    EXPECT_EQ(Picker()->width(), 56);
    ASSERT_TRUE(Picker()->UpdateHover(ButtonCentre(1)));
    EXPECT_EQ(Picker()->GetHoverTool(), 7);
    // Dragging off every button keeps the last hovered tool.
    ASSERT_TRUE(Picker()->UpdateHover(QPointF(0.0, 0.0)));
    EXPECT_EQ(Picker()->GetHoverTool(), 7);
    // Drops whatever was staged up to here, so the one event counted below comes from the commit.
    SensorCenter::GetInstance()->TakeStagedEvents();
    EXPECT_TRUE(Picker()->CommitHoverTool({}));
    EXPECT_EQ(Picker()->GetTool(4), 7);
    const auto events = SensorCenter::GetInstance()->TakeStagedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().name, QStringLiteral("change_params_tool"));
    EXPECT_EQ(events.front().properties.value(QStringLiteral("use_tool")).toString(), QStringLiteral("推子"));
}

TEST_F(MenuEditObjTest, CommitWithoutHoverOrWhileHiddenStoresNothing) {
    // Hidden: false, nothing stored, hover reset.
    EXPECT_FALSE(Picker()->CommitHoverTool({}));
    EXPECT_FALSE(Picker()->UpdateHover(QPointF(1.0, 1.0)));
    // Area 2 still holds its default, so the refused commit wrote nothing.
    EXPECT_EQ(Picker()->GetTool(2), 1);

    // A pick callback runs instead of the store.
    Picker()->SetTool(2, 5);
    Picker()->ShowToolMenu(2, QPointF(300.0, 300.0));
    EXPECT_EQ(Picker()->GetHoverTool(), 1);
    bool picked = false;
    EXPECT_TRUE(Picker()->CommitHoverTool([&picked] { picked = true; }));
    EXPECT_TRUE(picked);
    // The hovered tool was 1 and the stored one 5, so a store made alongside the callback would
    // show here.
    EXPECT_EQ(Picker()->GetTool(2), 5);
}

TEST_F(MenuEditObjTest, EveryPickerIconIsBuiltIn) {
    for (const char* name : {"mouse", "pen", "eraser", "mute", "cut", "control_point", "vibrato", "fader", "brush", "copy"}) {
        EXPECT_FALSE(QPixmap(QStringLiteral(":/img/menu/") + QLatin1String(name)).isNull()) << name;
    }
    EXPECT_FALSE(QPixmap(kParamsApplyIcon).isNull());
    EXPECT_FALSE(QPixmap(kParamsCancelIcon).isNull());
}

}  // namespace
}  // namespace zerlin::test
