/*
 * Takes the two-bubble marker guide through its paths on a host window: next, finish and skip,
 * with presses on the dimmed overlay ignored. The overlay emits two requests through the track
 * service, first to open the control area and then to insert an example marker, and the fixture
 * logs them together with the bubble current at that moment. Unlike the beginner tour, the overlay
 * is hidden at the end and stays in its window.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

#include "app/services/track_module_service.h"
#include "view/guide/guide_test_support.h"
#include "view/guide/mark_guide_dialog.h"
#include "view/guide/mark_guide_widget.h"

namespace zerlin::test {
namespace {

// The guide over an 800 x 600 window holding a button, with the control-area button at (300, 120).
class MarkGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->move(100, 100);
        // Fills the whole host, so a press that passes through the overlay lands on this button
        // wherever it is made. The guide is created after it and therefore lies on top.
        beneath = new QPushButton(QStringLiteral("beneath"), host.get());
        beneath->setGeometry(0, 0, 800, 600);
        host->show();
        guide = new MarkGuideWidget(host.get());
        guide->resize(host->size());
        receiver = std::make_unique<QObject>();
        auto* service = TrackModuleService::GetInstance();
        QObject::connect(service, &TrackModuleService::SnForceOpenControlArea, receiver.get(),
                         [this] { calls << QStringLiteral("open"); });
        // Looks at the current bubble at the moment of the signal. If the second one were already
        // current, the log would hold the longer text and the comparison in the test would fail.
        QObject::connect(service, &TrackModuleService::SnInsertExampleMark, receiver.get(), [this] {
            // The marker must exist before the second bubble shows.
            calls << (guide->current_bubble() != nullptr && guide->current_bubble()->is_last()
                          ? QStringLiteral("mark after bubble 2")
                          : QStringLiteral("mark"));
        });
    }
    // The receiver goes first because its handler reads guide, which is destroyed along with the
    // host.
    void TearDown() override {
        receiver.reset();
        host.reset();
    }
    QPoint Origin() const { return host->mapToGlobal(QPoint(0, 0)); }

    std::unique_ptr<QWidget> host;
    QPushButton* beneath = nullptr;
    MarkGuideWidget* guide = nullptr;
    std::unique_ptr<QObject> receiver;
    QStringList calls;
    const QRect anchor{300, 120, 24, 20};
};

TEST_F(MarkGuideTest, NextInsertsTheMarkerBeforeTheSecondBubble) {
    guide->StartGuide(anchor);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->anchor(), anchor);
    EXPECT_EQ(calls, QStringList({QStringLiteral("open")}));
    MarkGuideDialog* first = guide->current_bubble();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->is_last());
    EXPECT_EQ(first->title(), QStringLiteral("新增【标记轨道】"));
    // The bubble starts at (184, 145), 5 px below the anchor. Its pointer tip at x 126 then falls
    // at 184 + 126 = 310, within the anchor's 300 to 323.
    EXPECT_EQ(first->pos(), Origin() + QPoint(300 - 116, 120 + 20 + 5));

    Press(first, MarkGuideDialog::kNextButton);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(calls, QStringList({QStringLiteral("open"), QStringLiteral("mark")}));
    MarkGuideDialog* second = guide->current_bubble();
    // The second bubble is a new object; the first is hidden at this point but still valid to
    // compare with.
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->is_last());
    EXPECT_EQ(second->title(), QStringLiteral("添加标记"));
    EXPECT_EQ(second->text(), QStringLiteral("- 在标记轨上双击添加"));
    // 45 px to the right of the first bubble and 35 px lower: (229, 180) after (184, 145).
    EXPECT_EQ(second->pos(), Origin() + QPoint(300 + 45 - 116, 120 + 20 + 40));

    // Its skip area is not a button.
    Press(second, MarkGuideDialog::kSkipButton);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(guide->isVisible());
    Press(second, MarkGuideDialog::kNextButton);
    EXPECT_FALSE(second->isVisible());
    // Only hidden: the window keeps it.
    EXPECT_FALSE(guide->isVisible());
    // Delivers pending deletions, so an overlay that had scheduled its own would be gone before
    // the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->findChild<MarkGuideWidget*>(), guide);
}

TEST_F(MarkGuideTest, SkipEndsWithoutTheMarker) {
    guide->StartGuide(anchor);
    Press(guide->current_bubble(), MarkGuideDialog::kSkipButton);
    // The guide still returns the bubble after the end, now hidden, so it can be asked for its
    // state.
    EXPECT_FALSE(guide->current_bubble()->isVisible());
    EXPECT_FALSE(guide->isVisible());
    // Opening the control area happens at the start and stays in the log; the missing second entry
    // shows that no marker was requested.
    EXPECT_EQ(calls, QStringList({QStringLiteral("open")}));
}

TEST_F(MarkGuideTest, OverlayDimsAndSwallowsPresses) {
    guide->StartGuide(anchor);
    QSignalSpy pressed(beneath, &QPushButton::pressed);
    // One click on the plain overlay and one at the anchor: neither may reach the button below,
    // close the bubble or send a further request.
    QTest::mouseClick(guide, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseClick(guide, Qt::LeftButton, {}, anchor.center());
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_TRUE(guide->current_bubble()->isVisible());
    EXPECT_EQ(calls.size(), 1);
    // Plain 0.4 black, nothing cut out at the anchor.
    const QImage image = RenderOnTransparent(guide);
    for (const QPoint p : {QPoint(0, 0), anchor.center(), QPoint(799, 599)}) {
        // 0.4 * 255 is 102, and the anchor's centre must have the same value as the corners.
        EXPECT_NEAR(qAlpha(image.pixel(p)), 0.4 * 255, 2);
    }
}

// The last bubble has only "完成"; the first has a painted skip button too.
TEST_F(MarkGuideTest, BubblesPaintTheirButtons) {
    for (bool last : {false, true}) {
        // Built without the guide, so the texts have to be set by hand before painting.
        MarkGuideDialog bubble(nullptr, last);
        bubble.SetText(QStringLiteral("标题"), QStringLiteral("正文"));
        const QImage image = RenderOnTransparent(&bubble);
        // The skip label must be present exactly when the bubble is not the last; the 4 px margin
        // keeps the button's border out of the count.
        EXPECT_EQ(CountPixels(image, MarkGuideDialog::kSkipButton.adjusted(4, 4, -4, -4), IsDarkText) > 0, !last);
        EXPECT_TRUE(IsRed(image.pixel(MarkGuideDialog::kNextButton.topLeft() + QPoint(4, 4))));
        // The pointer is on the top edge in both bubbles, since both stand below the anchor.
        EXPECT_TRUE(IsOpaqueWhite(image.pixel(126, 5)));
        EXPECT_GT(CountPixels(image, QRect(20, 30, 100, 25), IsDarkText), 0);
    }
}

}  // namespace
}  // namespace zerlin::test
