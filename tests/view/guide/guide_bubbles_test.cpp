/*
 * Checks the two kinds of guide bubble on their own, without the overlay that normally places them
 * and reacts to them. Presses at chosen points show which areas answer and which step number a
 * signal carries, and rendered images show pointers, labels, hints and pictures by the colour of
 * single pixels or by counts within an area. A GuideDialog only reports its buttons and stays
 * open, whereas a NoteGuideDialog accepts and hides itself.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "view/guide/guide_dialog.h"
#include "view/guide/note_guide_dialog.h"
#include "view/guide/guide_test_support.h"
#include "support/test_pictures.h"

namespace zerlin::test {
namespace {

// One press at pos on a bubble in the given step. close and next hold the number the matching
// signal must carry; an empty one means that the signal must not come.
struct BubblePressCase {
    int step;
    QPoint pos;
    std::optional<int> close;
    std::optional<int> next;
};

class GuideBubblePressTest : public ::testing::TestWithParam<BubblePressCase> {};

// Only the two button areas answer, and the skip area answers whether or not it is painted.
TEST_P(GuideBubblePressTest, ReportsOnlyButtonPresses) {
    const BubblePressCase& c = GetParam();
    GuideDialog bubble(QStringLiteral("t"), QStringLiteral("x"), 3, nullptr, -1);
    // The constructor was given -1, which leaves the step at 0, so the step under test comes from
    // this call alone.
    bubble.set_step(c.step);
    QSignalSpy closed(&bubble, &GuideDialog::CloseGuide);
    QSignalSpy next(&bubble, &GuideDialog::NextGuide);
    bubble.show();
    Press(&bubble, c.pos);
    // Fatal on purpose: reading the first emission below is valid only if the count is right.
    ASSERT_EQ(closed.count(), c.close ? 1 : 0);
    ASSERT_EQ(next.count(), c.next ? 1 : 0);
    if (c.close) {
        EXPECT_EQ(closed.at(0).at(0).toInt(), *c.close);
    }
    if (c.next) {
        EXPECT_EQ(next.at(0).at(0).toInt(), *c.next);
    }
    EXPECT_TRUE(bubble.isVisible());
}

// Skip reports the bubble's own step and next reports the following one: step 1 gives 1 or 2, step
// 6 gives 6 or 7. (151, 141) and (309, 169) sit near the outer corners of the two areas, and (230,
// 175) is a point near the buttons that belongs to neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuideBubblePressTest,
    ::testing::Values(BubblePressCase{1, QPoint(190, 155), 1, std::nullopt},
                      BubblePressCase{1, QPoint(270, 155), std::nullopt, 2},
                      BubblePressCase{5, QPoint(190, 155), 5, std::nullopt},
                      BubblePressCase{6, QPoint(151, 141), 6, std::nullopt},
                      BubblePressCase{6, QPoint(309, 169), std::nullopt, 7},
                      BubblePressCase{3, QPoint(100, 60), std::nullopt, std::nullopt},
                      BubblePressCase{3, QPoint(230, 175), std::nullopt, std::nullopt},
                      BubblePressCase{3, QPoint(5, 5), std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<BubblePressCase>& info) {
        // Builds a unique name from letters and digits, as the framework requires: the first case
        // becomes "Step1SkipAt190x155". A negative coordinate would put a minus sign into the name
        // and break that rule.
        const BubblePressCase& c = info.param;
        const char* what = c.close ? "Skip" : c.next ? "Next" : "Nothing";
        return "Step" + std::to_string(c.step) + what + "At" + std::to_string(c.pos.x()) + "x" +
               std::to_string(c.pos.y());
    });

TEST(GuideBubbleTest, KeepsOnlyAPositiveStepAndSetsUpAFramelessWindow) {
    QWidget owner;
    GuideDialog bubble(QStringLiteral("t"), QStringLiteral("x"), 0, &owner, -1);
    EXPECT_EQ(bubble.step(), 0);
    // A positive step is kept, while the -1 above left step() at 0.
    EXPECT_EQ(GuideDialog(QStringLiteral("t"), QString(), 0, &owner, 4).step(), 4);
    EXPECT_EQ(bubble.size(), QSize(350, 200));
    // The bubble stays a window although it has an owner, so its position is in screen
    // coordinates.
    EXPECT_TRUE(bubble.isWindow());
    EXPECT_TRUE(bubble.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(bubble.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_TranslucentBackground));
}

// The pointer sits on the side asked for and nowhere else.
TEST(GuideBubbleTest, PointerTriangleOnItsSide) {
    // Indexed by side on the 350 x 200 bubble: 0 right, 1 bottom, 2 left, 3 top.
    const QPoint tips[] = {QPoint(344, 76), QPoint(126, 195), QPoint(5, 76), QPoint(126, 5)};
    // Side -1 equals no index, so in that round all four tips must be free of white.
    for (int side = -1; side <= 3; ++side) {
        GuideDialog bubble(QStringLiteral("t"), QStringLiteral("x"), side, nullptr, 1);
        const QImage image = RenderOnTransparent(&bubble);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(IsOpaqueWhite(image.pixel(tips[i])), i == side) << "side " << side << " tip " << i;
        }
        // The corner lies outside the body and stays transparent; the centre is white because the
        // one-letter texts do not reach it.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
        EXPECT_TRUE(IsOpaqueWhite(image.pixel(175, 100)));
        EXPECT_TRUE(IsRed(image.pixel(GuideDialog::kNextButton.topLeft() + QPoint(4, 4))));
    }
}

// Steps 5 and 6 paint no skip label; step 5 adds the red hint under the buttons. The hint used
// to sit in the buttons' row and run into 「开始创作」.
TEST(GuideBubbleTest, SkipButtonAndHintByStep) {
    // Shrunk by 4 px on each side so that a button's border is not counted as label text.
    const QRect skip_label = GuideDialog::kSkipButton.adjusted(4, 4, -4, -4);
    // The buttons' row left of 「开始创作」, with a pixel of room.
    const QRect beside_next(20, GuideDialog::kNextButton.top() - 2, GuideDialog::kNextButton.left() - 21,
                            GuideDialog::kNextButton.height() + 4);
    for (const auto& [step, skip_painted, hint_painted] :
         std::vector<std::tuple<int, bool, bool>>{{1, true, false}, {5, false, true}, {6, false, false}}) {
        GuideDialog bubble(QStringLiteral("标题"), QStringLiteral("正文"), 3, nullptr, step);
        const QImage image = RenderOnTransparent(&bubble);
        zerlin::test::KeepTestPicture(image, QStringLiteral("guide_card_step%1.png").arg(step));
        EXPECT_EQ(CountPixels(image, skip_label, IsDarkText) > 0, skip_painted) << step;
        EXPECT_EQ(CountPixels(image, GuideDialog::kHintArea, IsRed) > 0, hint_painted) << step;
        EXPECT_EQ(CountPixels(image, beside_next, IsRed), 0) << step;
        // The area constants are compared as well, since a short hint could miss the button in the
        // picture even if the areas overlapped.
        EXPECT_FALSE(GuideDialog::kHintArea.intersects(GuideDialog::kNextButton));
        EXPECT_TRUE(IsRed(image.pixel(GuideDialog::kNextButton.topLeft() + QPoint(4, 4)))) << step;
    }
}

TEST(NoteGuideBubbleTest, ExitAcceptsAndOtherPressesDoNothing) {
    NoteGuideDialog bubble(0, nullptr);
    EXPECT_EQ(bubble.size(), QSize(320, 460));
    QSignalSpy accepted(&bubble, &QDialog::accepted);
    bubble.show();
    Press(&bubble, QPoint(100, 100));
    // Both presses miss the exit button, so the dialog must neither accept nor hide.
    Press(&bubble, QPoint(219, 420));
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(bubble.isVisible());
    // Unlike the tour's bubble, this one closes itself: accept() both emits the signal and hides
    // it.
    Press(&bubble, NoteGuideDialog::kExitButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(bubble.isVisible());
}

// Part 1 carries the red MIDI hint, part 2 none; the wider lyric picture is shrunk into 300 px.
TEST(NoteGuideBubbleTest, PicturesAndHintByLesson) {
    const QRect hint(20, 369, 280, 40);
    for (int index : {0, 1}) {
        NoteGuideDialog bubble(index, nullptr);
        const QImage image = RenderOnTransparent(&bubble);
        EXPECT_EQ(CountPixels(image, hint, IsRed) > 0, index == 0) << index;
        // The picture fills the box's width and no more.
        EXPECT_FALSE(IsOpaqueWhite(image.pixel(12, 60))) << index;
        // x 12 and 308 lie within the 300 px picture and 313 lies to its right on the white body,
        // so a picture that is too narrow or too wide fails.
        EXPECT_FALSE(IsOpaqueWhite(image.pixel(308, 60))) << index;
        EXPECT_TRUE(IsOpaqueWhite(image.pixel(313, 60))) << index;
        // The notation strip.
        EXPECT_GT(CountPixels(image, QRect(20, 189, 200, 27), IsDarkText), 0) << index;
        // Pointer below the body.
        EXPECT_TRUE(IsOpaqueWhite(image.pixel(116, 453))) << index;
        // Beside the pointer, the strip below the body must be transparent.
        EXPECT_EQ(qAlpha(image.pixel(60, 455)), 0) << index;
    }
}

}  // namespace
}  // namespace zerlin::test
