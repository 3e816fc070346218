// The list of row widgets that places only the rows in view, checked against the stock list
// showing the same entries: every row on screen stands where the stock one stands.
#include "view/singer/item_widget_list.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zerlin {
namespace {

constexpr int kRows = 60;

// The same rows in both lists; `spacing` and the scroll mode as the docks set them.
void Fill(QListWidget* list, int spacing) {
    list->setSpacing(spacing);
    list->resize(240, 300);
    for (int i = 0; i < kRows; ++i) {
        auto* item = new QListWidgetItem();
        item->setSizeHint(QSize(220, 40));
        list->addItem(item);
        auto* row = new QLabel(QStringLiteral("row %1").arg(i));
        list->setItemWidget(item, row);
    }
    list->show();
}

// Row widgets on screen (visible and inside the viewport) with their geometry, by entry.
QList<std::pair<int, QRect>> OnScreen(QListWidget* list) {
    QList<std::pair<int, QRect>> rows;
    const QRect area = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        if (row->isVisible() && row->geometry().intersects(area)) {
            rows.append({i, row->geometry()});
        }
    }
    return rows;
}

int VisibleRowWidgets(QListWidget* list) {
    int visible = 0;
    for (int i = 0; i < list->count(); ++i) {
        visible += list->itemWidget(list->item(i))->isVisible() ? 1 : 0;
    }
    return visible;
}

class ItemWidgetListTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Fill(&stock_, GetParam());
        Fill(&lean_, GetParam());
        Settle();
    }
    void Settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void Both(const std::function<void(QListWidget*)>& change) {
        change(&stock_);
        change(&lean_);
        Settle();
    }
    void ExpectSameScreen() {
        const auto expected = OnScreen(&stock_);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(OnScreen(&lean_), expected);
        // Off-screen rows are hidden, so a relayout moves only a screenful of widgets.
        EXPECT_LE(VisibleRowWidgets(&lean_), expected.size());
    }

    QListWidget stock_;
    ItemWidgetList lean_;
};

TEST_P(ItemWidgetListTest, RowsInViewStandWhereTheStockListPutsThem) {
    ExpectSameScreen();
    EXPECT_EQ(lean_.PlacedWidgets().size(), OnScreen(&stock_).size());
}

TEST_P(ItemWidgetListTest, HidingAndShowingEntriesMovesTheRowsInView) {
    // Every other entry hidden, then the first ten: rows from far below come into view.
    Both([](QListWidget* list) {
        for (int i = 0; i < kRows; i += 2) {
            list->item(i)->setHidden(true);
        }
    });
    ExpectSameScreen();
    Both([](QListWidget* list) {
        for (int i = 0; i < 10; ++i) {
            list->item(i)->setHidden(true);
        }
    });
    ExpectSameScreen();
    Both([](QListWidget* list) {
        for (int i = 0; i < kRows; ++i) {
            list->item(i)->setHidden(false);
        }
    });
    ExpectSameScreen();
}

TEST_P(ItemWidgetListTest, ScrollingShowsTheRowsComingIntoView) {
    Both([](QListWidget* list) { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2); });
    ExpectSameScreen();
    Both([](QListWidget* list) { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); });
    ExpectSameScreen();
    const auto shown = OnScreen(&lean_);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().first, kRows - 1);
}

TEST_P(ItemWidgetListTest, ARowGivenLaterToAnEntryOutOfViewStaysHidden) {
    // A row set on an entry far below the viewport, then a relayout that moves the rows.
    Both([](QListWidget* list) {
        QListWidgetItem* item = list->item(kRows - 1);
        list->setItemWidget(item, new QLabel(QStringLiteral("late")));
    });
    Both([](QListWidget* list) { list->item(0)->setHidden(true); });
    ExpectSameScreen();
    EXPECT_FALSE(lean_.itemWidget(lean_.item(kRows - 1))->isVisible());
    Both([](QListWidget* list) { list->scrollToItem(list->item(kRows - 1)); });
    ExpectSameScreen();
    EXPECT_TRUE(lean_.itemWidget(lean_.item(kRows - 1))->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Spacings, ItemWidgetListTest, ::testing::Values(0, 6));

}  // namespace
}  // namespace zerlin
