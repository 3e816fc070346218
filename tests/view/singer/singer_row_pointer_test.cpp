/*
 * Tests how a singer row tells apart a click, a double click and a drag. A click starts a short
 * timer that opens the card, a double click asks for a new track instead, and a move past the
 * start distance begins a drag carrying the singer's id. The fixture swaps the blocking drag run
 * for a recorder and fires the timer by hand, so no test waits on real time or needs a drop.
 */
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/services/track_module_service.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/singer_intro_widget.h"
#include "view/singer/singer_test_support.h"

namespace zerlin {
namespace {

using testing::SingerTestEnv;

// Copies what the tests need from the drag, so they can check it after the runner has returned.
struct DragRecord {
    int runs = 0;
    QStringList formats;
    QByteArray data;
    Qt::DropActions actions;
    QPoint hot_spot;
    QSize pixmap_size;
};

class SingerRowPointerTest : public ::testing::Test {
protected:
    SingerRowPointerTest() : row(testing::MakeSinger({"s-1", "Amy", 1, {"x"}}), nullptr) {
        row.InitItem();
        row.move(0, 0);
        row.show();
        // Stands in for running the drag, which would otherwise block in a loop until a drop. The
        // lambda writes to drag_record through this, which is already constructed when the
        // constructor body runs.
        row.SetDragRunner([this](QDrag* drag, Qt::DropActions actions) {
            ++drag_record.runs;
            drag_record.formats = drag->mimeData()->formats();
            drag_record.data = drag->mimeData()->data(QStringLiteral("application/x-Zerlin-Singer"));
            drag_record.actions = actions;
            drag_record.hot_spot = drag->hotSpot();
            drag_record.pixmap_size = drag->pixmap().size();
        });
        // The main window gives the bottom edge, 600, that decides where a card opens.
        window.setGeometry(0, 0, 800, 600);
        ScreenUtil::GetInstance()->SetMainWidget(&window);
    }
    ~SingerRowPointerTest() override {
        if (row.card() != nullptr) {
            row.card()->close();
        }
    }

    // The card timer fires the way its 100 ms would.
    void FireCardTimer() {
        // A failed ASSERT here leaves this helper only; the calling test goes on.
        ASSERT_TRUE(row.card_timer()->isActive());
        EXPECT_EQ(row.card_timer()->interval(), 100);
        row.card_timer()->stop();
        // timeout() is a private signal of QTimer and cannot be emitted from outside, so it is
        // invoked by name through the meta-object.
        QMetaObject::invokeMethod(row.card_timer(), "timeout");
    }

    SingerTestEnv env;
    QWidget window;
    ItemSingerListWidget row;
    DragRecord drag_record;
};

TEST_F(SingerRowPointerTest, ClickOpensTheCardAtTheCursorOrAboveItNearTheBottom) {
    struct Case {
        QPoint cursor;
        QPoint card;
    };
    // The card is 220 high. From 500 it would reach 720, past the bottom at 600, so it opens above
    // the cursor at 500 - 220 = 280.
    const QList<Case> cases = {
        {QPoint(100, 100), QPoint(100, 100)},
        {QPoint(100, 380), QPoint(100, 380)},  // 380 + 220 is the window's bottom: still fits
        {QPoint(100, 500), QPoint(100, 280)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor.y());
        QCursor::setPos(c.cursor);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(120, 32));
        EXPECT_EQ(row.card(), nullptr);
        FireCardTimer();
        ASSERT_NE(row.card(), nullptr);
        EXPECT_TRUE(row.card()->isVisible());
        EXPECT_EQ(row.card()->pos(), c.card);
        EXPECT_EQ(row.card()->parent(), &row);
        row.card()->close();
        // Destroys the card now, so the next case starts with card() null as its check after the
        // click expects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SingerRowPointerTest, DoubleClickCreatesATrackAndNoCard) {
    QSignalSpy created(TrackModuleService::GetInstance(),
                       qOverload<bool, QString>(&TrackModuleService::SnCreateNewSingerTrackByMenu));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(120, 32));
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(120, 32));
    // The double click may stop the first click's timer or leave it running. Both paths try to
    // open the card, and neither may succeed.
    if (row.card_timer()->isActive()) {
        FireCardTimer();
    } else {
        row.ShowSingerIntroDialog();  // the first click's timer, had it still been running
    }
    EXPECT_EQ(row.card(), nullptr);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0][0].toBool(), false);
    EXPECT_EQ(created[0][1].toString(), QStringLiteral("s-1"));
}

TEST_F(SingerRowPointerTest, DragBeyondTheStartDistanceCarriesTheSingerIdOnly) {
    // With a distance of 10, the first move below adds 5 + 5 = 10 and does not start a drag; the
    // second adds 10 + 1 = 11 and does.
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(100, 30));
    // Manhattan length equal to the distance: not yet a drag.
    QTest::mouseMove(&row, QPoint(100 + distance / 2, 30 + distance - distance / 2));
    EXPECT_EQ(drag_record.runs, 0);
    QTest::mouseMove(&row, QPoint(100 + distance, 31));
    ASSERT_EQ(drag_record.runs, 1);
    EXPECT_EQ(drag_record.formats, QStringList{"application/x-Zerlin-Singer"});
    EXPECT_EQ(drag_record.data, QByteArray("s-1"));
    EXPECT_EQ(drag_record.actions, Qt::DropActions(Qt::MoveAction));
    // The hot spot is the position of the move less 20 each way, not that of the press: with a
    // distance of 10 it is (90, 11).
    EXPECT_EQ(drag_record.hot_spot, QPoint(100 + distance - 20, 31 - 20));
    // QPixmap::size() counts device pixels, hence the factor for scaled screens.
    EXPECT_EQ(drag_record.pixmap_size, QSize(40, 40) * row.devicePixelRatio());

    // The release after the drag opens no card, and further moves start no second drag.
    QTest::mouseMove(&row, QPoint(150, 50));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_FALSE(row.card_timer()->isActive());
    EXPECT_EQ(drag_record.runs, 1);
}

TEST_F(SingerRowPointerTest, RightButtonDoesNothing) {
    QTest::mousePress(&row, Qt::RightButton, {}, QPoint(100, 30));
    // The same path with the left button would be well past the usual start distance, so the
    // button alone makes the difference.
    QTest::mouseMove(&row, QPoint(160, 60));
    QTest::mouseRelease(&row, Qt::RightButton, {}, QPoint(160, 60));
    EXPECT_EQ(drag_record.runs, 0);
    EXPECT_FALSE(row.card_timer()->isActive());
}

TEST_F(SingerRowPointerTest, BuildingAStarredRowAnnouncesNothingAndUnstarringDoes) {
    ItemSingerListWidget starred(testing::MakeSinger({"s-2", "Bob", 0, {}, true, {}, true}), nullptr);
    // The spy is attached before InitItem(), so a signal sent while the star is first set would be
    // caught.
    QSignalSpy starred_spy(&starred, &ItemSingerListWidget::SnSingerItemCollectStateChange);
    starred.InitItem();
    EXPECT_TRUE(starred.star_box()->isChecked());
    EXPECT_EQ(starred_spy.size(), 0);
    starred.star_box()->setChecked(false);
    EXPECT_FALSE(starred.singer()->is_collected());
    ASSERT_EQ(starred_spy.size(), 1);
    EXPECT_EQ(starred_spy[0][0].toString(), QStringLiteral("s-2"));
}

}  // namespace
}  // namespace zerlin
