/*
 * Checks how a set of anchor points keeps its order, its tick span and the curve drawn through it
 * as points come and go. Points are held by shared pointer, so identity and sharing matter as much
 * as coordinates. Both the path and the span need two points before they say anything.
 */
#include <gtest/gtest.h>

#include <QPainterPath>

#include <memory>

#include "view/piano/params/anchor_data.h"

namespace {

std::shared_ptr<QPointF> Point(double tick, double y) { return std::make_shared<QPointF>(tick, y); }

TEST(AnchorDataTest, FewerThanTwoPointsGiveNoPathAndAnEmptySpan) {
    AnchorData anchors;
    EXPECT_EQ(anchors.TickSpan(), std::make_pair(0, 0));
    anchors.Insert(Point(480, 20));
    EXPECT_TRUE(anchors.path().isEmpty());
    EXPECT_EQ(anchors.path().elementCount(), 0);
    // One point at tick 480 still gives (0, 0), not (480, 480).
    EXPECT_EQ(anchors.TickSpan(), std::make_pair(0, 0));
}

TEST(AnchorDataTest, PointsAreKeptInTickOrderAndJoinedByFlatCubicSegments) {
    AnchorData anchors;
    anchors.Insert(Point(2000, 30));
    anchors.Insert(Point(0, 10));
    anchors.Insert(Point(1000, 50));
    ASSERT_EQ(anchors.points().size(), 3);
    EXPECT_EQ(anchors.points()[1]->x(), 1000);
    EXPECT_EQ(anchors.TickSpan(), std::make_pair(0, 2000));

    // At factor 1 scene x is tick / 10 and scene y is (128 - pitch) * 19: points (0, 2242),
    // (100, 1482), (200, 1862).
    const QPainterPath& path = anchors.path();
    ASSERT_EQ(path.elementCount(), 7);  // move, then two cubics of three elements each
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    // Both control points of a segment sit at its middle x, the first at the left point's y and
    // the second at the right's, so the curve is level at each anchor.
    const QPointF expected[] = {{0, 2242}, {50, 2242}, {50, 1482}, {100, 1482}, {150, 1482}, {150, 1862}, {200, 1862}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(QPointF(path.elementAt(i)), expected[i]) << i;
    }
    // Qt stores a cubic as one CurveToElement and two data elements, so the second cubic starts at
    // index 4.
    EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_EQ(path.elementAt(4).type, QPainterPath::CurveToElement);
}

TEST(AnchorDataTest, RemovalIsByIdentity) {
    AnchorData anchors;
    const auto a = Point(0, 10);
    anchors.Insert(a);
    anchors.Insert(Point(100, 10));
    // Equal coordinates in another object do not match; only the inserted pointer does.
    EXPECT_FALSE(anchors.Remove(Point(0, 10)));
    EXPECT_EQ(anchors.points().size(), 2);
    EXPECT_TRUE(anchors.Remove(a));
    EXPECT_EQ(anchors.points().size(), 1);
    EXPECT_TRUE(anchors.path().isEmpty());
}

TEST(AnchorDataTest, DeepCopyIsIndependentWhileAnAssignedSetSharesItsPoints) {
    AnchorData source;
    source.Insert(Point(0, 10));
    source.Insert(Point(960, 40));

    AnchorData copy = MakeAnchorData(source);
    EXPECT_EQ(copy.path(), source.path());
    *copy.points()[0] = QPointF(0, 99);
    EXPECT_EQ(*source.points()[0], QPointF(0, 10));

    // Assign takes over the pointers, so a write through one set shows in the other.
    AnchorData shared;
    shared.Assign(source);
    *shared.points()[1] = QPointF(960, 77);
    EXPECT_EQ(*source.points()[1], QPointF(960, 77));
}

}  // namespace
