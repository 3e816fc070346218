/*
 * Renders an avatar widget off screen and samples single pixels to check where the pixmap, the
 * ring and the transparent outside fall. Each test sets size, margin, colour or pixmap first and
 * calls Render afterwards, because the image holds the state at that call. A pixel's alpha of 0
 * means nothing was painted there.
 */
#include "view/singer/avatar_icon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace zerlin {
namespace {

QImage Render(AvatarIcon& icon) {
    QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, so pixels the widget does not
    // paint stay transparent and the alpha checks mean something.
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(AvatarIconTest, PaintsThePixmapInsideTheRingAndNothingInTheCorners) {
    AvatarIcon icon;
    icon.resize(40, 40);
    icon.SetBorderColor(QColor(0, 255, 0));
    QPixmap red(10, 10);
    red.fill(Qt::red);
    icon.setPixmap(red);

    const QImage image = Render(icon);
    // The pixmap is scaled to the circle, not drawn at its own 10 x 10 size.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
    // A 10 x 10 pixmap centred in 40 x 40 would end near 25, so red at 30 needs scaling.
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::red));
    // Outside the circle: clipped away.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    // 17 pixels from the centre each way is about 24, beyond the radius of 20.
    EXPECT_EQ(image.pixelColor(37, 37).alpha(), 0);
    // The ring runs through the top middle of the inset rectangle.
    EXPECT_GT(image.pixelColor(20, 1).green(), 100);
}

TEST(AvatarIconTest, MarginMovesTheRingInward) {
    AvatarIcon icon;
    icon.resize(40, 40);
    icon.SetMargin(6);
    icon.SetBorderColor(QColor(0, 0, 255));
    QPixmap red(40, 40);
    red.fill(Qt::red);
    icon.setPixmap(red);

    const QImage image = Render(icon);
    // With a margin of 6 the row y = 2 lies outside the inset, and the ring is met at y = 6.
    EXPECT_EQ(image.pixelColor(20, 2).alpha(), 0);
    EXPECT_GT(image.pixelColor(20, 6).blue(), 100);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
}

TEST(AvatarIconTest, APixmapOrSizeChangedSinceTheLastPaintIsWhatShows) {
    AvatarIcon icon;
    icon.resize(40, 40);
    QPixmap red(10, 10);
    red.fill(Qt::red);
    icon.setPixmap(red);
    ASSERT_EQ(Render(icon).pixelColor(20, 20), QColor(Qt::red));

    QPixmap blue(10, 10);
    blue.fill(Qt::blue);
    icon.setPixmap(blue);
    EXPECT_EQ(Render(icon).pixelColor(20, 20), QColor(Qt::blue));

    icon.resize(60, 60);
    const QImage larger = Render(icon);
    EXPECT_EQ(larger.pixelColor(30, 30), QColor(Qt::blue));
    // x = 50 is past the right edge of a 40-pixel circle, so a picture cached at the old size
    // would fail here.
    EXPECT_EQ(larger.pixelColor(50, 30), QColor(Qt::blue)) << "still the 40 x 40 circle";
    EXPECT_EQ(larger.pixelColor(57, 57).alpha(), 0);

    icon.SetMargin(10);
    const QImage inset = Render(icon);
    EXPECT_EQ(inset.pixelColor(30, 5).alpha(), 0) << "still the circle of the old margin";
    EXPECT_EQ(inset.pixelColor(30, 30), QColor(Qt::blue));
}

TEST(AvatarIconTest, WithoutPixmapOnlyTheRingIsDrawn) {
    AvatarIcon icon;
    icon.resize(20, 20);
    const QImage image = Render(icon);
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0);
    EXPECT_GT(image.pixelColor(10, 1).alpha(), 0);
}

}  // namespace
}  // namespace zerlin
