/*
 * Checks the feature notices and the rap guide one by one, without a tour around them: presses go
 * in, and signal spies, rendered pixels and visibility come out. The figure and interface notices
 * only report their buttons and stay open, while the update notice closes itself as rejected.
 * Closing the rap guide signals two services in a fixed order, which the fixture records in one
 * list. The guide's texts depend on the shared singer list, so that test empties it again.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "view/guide/function_figure_guide_dialog.h"
#include "view/guide/function_guide_dialog.h"
#include "view/guide/function_guide_widget.h"
#include "view/guide/function_update_dialog.h"
#include "view/guide/guide_test_support.h"
#include "view/guide/rap_guide_widget.h"
#include "util/singleton.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin::test {
namespace {

TEST(FeatureNoticeTest, FigureNoticeReportsOnlyItsButton) {
    FunctionFigureGuideDialog notice;
    EXPECT_EQ(notice.size(), QSize(310, 360));
    QSignalSpy closed(&notice, &FunctionFigureGuideDialog::SlCloseGuide);
    notice.show();
    Press(&notice, QPoint(100, 100));
    // Neither this press nor the one before it hits the button, so the count must still be zero.
    Press(&notice, QPoint(209, 320));
    EXPECT_EQ(closed.count(), 0);
    Press(&notice, FunctionFigureGuideDialog::kButton);
    EXPECT_EQ(closed.count(), 1);
    // The notice only reports the press; closing it is left to whoever receives the signal.
    EXPECT_TRUE(notice.isVisible());

    const QImage image = RenderOnTransparent(&notice);
    EXPECT_EQ(qAlpha(image.pixel(150, 355)), 0);  // the lowest 10 px stay transparent
    // The sample lies 4 px in from the corner, which keeps it off the button's edge.
    EXPECT_TRUE(IsRed(image.pixel(FunctionFigureGuideDialog::kButton.topLeft() + QPoint(4, 4))));
    // The menu picture is there.
    EXPECT_FALSE(IsOpaqueWhite(image.pixel(150, 80)));
}

TEST(FeatureNoticeTest, InterfaceNoticeReportsSkipAndNext) {
    FunctionGuideDialog notice;
    EXPECT_EQ(notice.title(), QStringLiteral("全新UI升级"));
    QSignalSpy next(&notice, &FunctionGuideDialog::SlNextGuide);
    QSignalSpy closed(&notice, &FunctionGuideDialog::SlCloseGuide);
    notice.show();
    Press(&notice, QPoint(60, 60));
    // The sum is zero only if neither signal came.
    EXPECT_EQ(next.count() + closed.count(), 0);
    Press(&notice, FunctionGuideDialog::kSkipButton);
    EXPECT_EQ(closed.count(), 1);
    Press(&notice, FunctionGuideDialog::kNextButton);
    EXPECT_EQ(next.count(), 1);
    // Still one from the skip press: the next button must not report a close as well.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(notice.isVisible());
    // No pointer triangle on any side.
    const QImage image = RenderOnTransparent(&notice);
    // These are the points where the tour's bubble paints its pointer tips, one for each side;
    // here they must stay transparent.
    for (const QPoint tip : {QPoint(126, 5), QPoint(126, 195), QPoint(5, 76), QPoint(344, 76)}) {
        EXPECT_EQ(qAlpha(image.pixel(tip)), 0);
    }
}

TEST(FeatureNoticeTest, DimWidgetFillsAtSixTenths) {
    FunctionGuideWidget dim;
    dim.resize(50, 40);
    const QImage image = RenderOnTransparent(&dim);
    // 0.6 * 255 is 153. The two samples are opposite corners, (49, 39) being the last pixel of a
    // 50 x 40 widget, so a fill that stops short is noticed.
    EXPECT_NEAR(qAlpha(image.pixel(0, 0)), 0.6 * 255, 2);
    EXPECT_NEAR(qAlpha(image.pixel(49, 39)), 0.6 * 255, 2);
}

// Whichever button is clicked, the notice closes rejected.
TEST(FeatureNoticeTest, EveryUpdateNoticeButtonRejects) {
    for (const char* name : {"close_bt", "cancel_bt", "post_bt"}) {
        // A click closes the dialog, so each button gets a new one.
        FunctionUpdateDialog notice;
        EXPECT_EQ(notice.size(), QSize(520, 210));
        QSignalSpy rejected(&notice, &QDialog::rejected);
        QSignalSpy accepted(&notice, &QDialog::accepted);
        notice.show();
        auto* button = notice.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // A full click is needed here: QPushButton emits clicked on release, and Press() sends
        // only the press.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(rejected.count(), 1) << name;
        EXPECT_EQ(accepted.count(), 0) << name;
        EXPECT_FALSE(notice.isVisible()) << name;
        // Rejected is also the result a new dialog starts with, so the signal counts above are the
        // real proof.
        EXPECT_EQ(notice.result(), QDialog::Rejected);
    }
}

TEST(FeatureNoticeTest, UpdateNoticeNamesTheKeyboardShortcut) {
    FunctionUpdateDialog notice;
    EXPECT_TRUE(FunctionUpdateDialog::MessageText().endsWith(QStringLiteral("（快捷键 Ctrl+K）")));
    QStringList texts;
    // Collects the labels at any depth, so the check does not depend on how the dialog is laid
    // out.
    for (const QLabel* label : notice.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("功能更新")));
    EXPECT_TRUE(texts.contains(FunctionUpdateDialog::MessageText()));
}

// Logs the guide signals of both services in one list, which makes the order between the two
// services testable. The flag is written as a number, so a stop from the track service reads
// "track 0". Destroying the receiver with the fixture cuts the connections that capture this.
class RapGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver = std::make_unique<QObject>();
        QObject::connect(TrackModuleService::GetInstance(), &TrackModuleService::SnMaterialGuideOp, receiver.get(),
                         [this](bool start) { calls << QStringLiteral("track %1").arg(start); });
        QObject::connect(PianoModuleService::GetInstance(), &PianoModuleService::SnMaterialGuideOp, receiver.get(),
                         [this](bool start) { calls << QStringLiteral("piano %1").arg(start); });
    }
    std::unique_ptr<QObject> receiver;
    QStringList calls;
};

TEST_F(RapGuideTest, ClosingEndsTheDemonstrationTrackFirst) {
    const QStringList expected = {QStringLiteral("track 0"), QStringLiteral("piano 0")};
    // Closed as a window of its own and as a child of the editing window.
    auto* guide = new RapGuideWidget;
    QPointer<RapGuideWidget> alive(guide);
    guide->show();
    guide->close();
    EXPECT_EQ(calls, expected);
    // The two signals come during close(), but the deletion waits for the event loop and is
    // delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    calls.clear();
    auto window = std::make_unique<QWidget>();
    auto* child = new RapGuideWidget(window.get());
    window->show();
    // Closing a child widget must run the same path as closing a window, with the same two signals
    // in the same order.
    child->close();
    EXPECT_EQ(calls, expected);
}

TEST_F(RapGuideTest, CutsOutTheHighlightOrTheTwoAreas) {
    RapGuideWidget guide;
    guide.resize(400, 300);
    guide.highlight = QRect(10, 10, 50, 50);
    // The two areas are entries 4 and 5; the four empty rectangles just fill the places before
    // them.
    guide.anchor_list = {QRect(), QRect(), QRect(), QRect(), QRect(100, 100, 40, 40), QRect(200, 200, 40, 40)};
    // Renders anew on each call, so a change of two_area shows in the next sample.
    const auto alpha = [&](QPoint p) { return qAlpha(RenderOnTransparent(&guide).pixel(p)); };
    // 54 and 178 are 0.21 and 0.7 of 255, the shades of the beginner tour's cut-out and dim layer.
    EXPECT_NEAR(alpha(QPoint(20, 20)), 54, 2);
    EXPECT_NEAR(alpha(QPoint(110, 110)), 178, 2);
    // The flag swaps the cut-outs: the highlight is dimmed like the rest, and both areas become
    // bright.
    guide.two_area = true;
    EXPECT_NEAR(alpha(QPoint(20, 20)), 178, 2);
    EXPECT_NEAR(alpha(QPoint(110, 110)), 54, 2);
    EXPECT_NEAR(alpha(QPoint(210, 210)), 54, 2);
    // No outline.
    EXPECT_EQ(qRed(RenderOnTransparent(&guide).pixel(100, 100)), 0);
}

TEST(RapGuideTextsTest, FivePairsNamingTheNewRapSinger) {
    // Read before the test appends a singer, so this is the title without an entry from below.
    EXPECT_EQ(RapGuideWidget::GuideTexts().at(0).first, QStringLiteral("新增说唱歌手【Vesper】"));
    // The singer without rap comes first, so taking the first entry of the list would fail. The
    // upper-case name differs from the id, which shows that the title uses the name.
    for (const auto& [id, rap] : std::vector<std::pair<QString, bool>>{{"singer", false}, {"rapper", true}}) {
        auto singer = std::make_shared<AISinger>();
        singer->set_id(id);
        singer->set_name(id.toUpper());
        singer->set_is_rap(rap);
        SingerList::GetInstance()->Append(singer);
    }
    const auto texts = RapGuideWidget::GuideTexts();
    // Dropped before the assertions, because a failing ASSERT_EQ returns at once and would leave
    // the two singers to later tests.
    Singleton<SingerList>::DestroyInstance();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.at(0).first, QStringLiteral("新增说唱歌手【RAPPER】"));
    EXPECT_EQ(texts.at(4).first, QStringLiteral("新增【素材库】"));
    for (const auto& [title, text] : texts) {
        EXPECT_FALSE(text.isEmpty()) << title.toStdString();
    }
}

}  // namespace
}  // namespace zerlin::test
