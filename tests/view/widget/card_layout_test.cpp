/*
 * Checks how CardLayout shares out a rectangle: all cards get the same size and each is shifted
 * right and down by the spacing from the one before. Real widgets and plain spacer items are both
 * tried, along with the size hint and taking items out.
 */
#include "view/widget/card_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

TEST(CardLayoutTest, CardsAreStackedAndOffsetByTheSpacing) {
    struct Case {
        int spacing;
        QList<QRect> expected;
    };
    // With spacing 4 the three cards need two shifts, so each side is 108 - 2 * 4 = 100 and card 2
    // starts at 8.
    const Case cases[] = {
        {0, {QRect(0, 0, 108, 108), QRect(0, 0, 108, 108), QRect(0, 0, 108, 108)}},
        {4, {QRect(0, 0, 100, 100), QRect(4, 4, 100, 100), QRect(8, 8, 100, 100)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        QWidget host;
        auto* cards = new zerlin::CardLayout(&host);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(c.spacing);
        QList<QWidget*> children;
        for (int i = 0; i < 3; ++i) {
            children.append(new QWidget(&host));
            cards->addWidget(children.last());
        }
        cards->setGeometry(QRect(0, 0, 108, 108));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(children.at(i)->geometry(), c.expected.at(i)) << "card " << i;
        }
        // takeAt hands the item to the caller, who deletes it; the widget itself still belongs to
        // the host.
        delete cards->takeAt(1);
        EXPECT_EQ(cards->count(), 2);
    }
}

TEST(CardLayoutTest, ThreeCardsCascadeAndAskForRoomForTheCascade) {
    QWidget host;
    auto* cards = new zerlin::CardLayout(&host);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        cards->addItem(new QSpacerItem(100, 70));
    }
    cards->setGeometry(QRect(0, 0, 300, 200));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards->itemAt(i)->geometry(), QRect(10 * i, 10 * i, 280, 180)) << "card " << i;
    }
    // The hint counts the spacing once per card, 100 + 3 * 10 by 70 + 3 * 10, while the geometry
    // above gives up only two spacings, 300 - 20.
    EXPECT_EQ(cards->sizeHint(), QSize(130, 100));
    EXPECT_EQ(cards->takeAt(-1), nullptr);
    EXPECT_EQ(cards->takeAt(3), nullptr);
    EXPECT_EQ(cards->count(), 3);
    EXPECT_EQ(zerlin::CardLayout().sizeHint(), QSize(0, 0));
}

}  // namespace
