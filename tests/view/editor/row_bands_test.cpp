// Tall fills drawn in row bands must leave exactly the pixels one whole fill leaves.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <functional>
#include <vector>

#include "view/editor/internal/row_bands.h"

namespace zerlin::test {
namespace {

// One fill, painted once whole and once in bands. The rectangle is in the painter's logical
// coordinates, before the transform; the clip is in image pixels.
struct BandCase {
    const char* name;
    QRectF rect;
    bool antialiased;
    QTransform transform;
    QRegion clip;  // none when empty
};

// Paints one case on a fresh image, so that only the fill callback differs between two runs. At
// opacity 0.37 a pixel row covered by two bands is blended twice and comes out lighter than in one
// fill, and a row left out keeps the blue ground, so overlaps and gaps both show in the
// comparison.
QImage Paint(const BandCase& c, const std::function<void(QPainter&)>& fill) {
    QImage image(120, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    if (!c.clip.isEmpty()) {
        // Set while the painter still has its identity transform, so the region counts in image
        // pixels; after setTransform it would be moved and scaled along with the rectangle.
        painter.setClipRegion(c.clip);
    }
    painter.setTransform(c.transform);
    painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 250));
    painter.setOpacity(0.37);
    fill(painter);
    return image;
}

TEST(RowBandsTest, BandsPaintTheSamePixelsAsOneFillAndNeverMoreRowsThanTheLimit) {
    // Gives each image row two clip spans, x 0 to 49 and x 60 to 89, with a gap between them.
    QRegion two_rects_a_row = QRegion(0, 0, 50, 400) + QRegion(60, 0, 30, 400);
    const BandCase cases[] = {
        {"whole rows, aliased", QRectF(10, 0, 50, 400), false, {}, {}},
        // Not an edge exactly halfway between two columns: there the aliased rasterizer's rounding
        // may go either way from one band's shape to another's.
        {"fractional edges, aliased", QRectF(10.3, 7.6, 33.1, 371.7), false, {}, {}},
        {"one-pixel line between pixels, aliased", QRectF(59.5, -1000, 1, 3000), false, {}, {}},
        {"fractional edges, antialiased", QRectF(10.3, 7.6, 33.2, 371.7), true, {}, {}},
        {"one-pixel stem between pixels", QRectF(60.5, 34, 1, 366), true, {}, {}},
        {"scrolled scene", QRectF(-200.25, -1000.5, 320, 3000), true, QTransform::fromTranslate(-7, -633), {}},
        {"scaled", QRectF(3.3, 2.1, 40, 190.4), true, QTransform::fromScale(1.5, 1.75), {}},
        {"clipped to a region", QRectF(5.5, 3.3, 100, 390), true, {}, two_rects_a_row},
        {"clipped and scrolled", QRectF(5, -50, 100, 900), false, QTransform::fromTranslate(0, -21), two_rects_a_row},
        {"flipped", QRectF(10.5, -390.2, 40, 380), true, QTransform(1, 0, 0, -1, 0, 0), {}},
        {"shorter than a band", QRectF(2.5, 100.5, 30, 6), true, {}, {}},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = Paint(c, [&](QPainter& p) { p.drawRect(c.rect); });
        std::vector<QRectF> bands;
        const QImage banded = Paint(c, [&](QPainter& p) {
            ForEachRowBand(p, c.rect, [&](const QRectF& band) {
                // The limit counts image rows, so the band is mapped to device coordinates first:
                // at a vertical scale of 1.75 a band 8 logical units tall covers 14 rows.
                bands.push_back(p.deviceTransform().mapRect(band));
                p.drawRect(band);
            });
        });
        EXPECT_EQ(banded, whole);
        // With no bands the loop below would check nothing and pass.
        ASSERT_FALSE(bands.empty());
        for (const QRectF& band : bands) {
            // The small margin allows for rounding when edges are converted between logical and
            // device coordinates.
            EXPECT_LE(band.height(), kRowsPerBand + 1e-6) << band.top();
        }
    }
}

TEST(RowBandsTest, APathFilledInBandsMatchesTheWholePath) {
    // As the play head's stem: an antialiased path of one pixel's width between two columns.
    const BandCase c{"stem", QRectF(33.25, 34, 1, 366), true, {}, {}};
    const QImage whole = Paint(c, [&](QPainter& p) {
        QPainterPath path;
        path.addRect(c.rect);
        p.fillPath(path, Qt::white);
    });
    const QImage banded = Paint(c, [&](QPainter& p) {
        ForEachRowBand(p, c.rect, [&](const QRectF& band) {
            QPainterPath path;
            path.addRect(band);
            p.fillPath(path, Qt::white);
        });
    });
    EXPECT_EQ(banded, whole);
}

TEST(RowBandsTest, ARotatedPainterGetsTheRectangleWhole) {
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.rotate(30);
    std::vector<QRectF> bands;
    // Under a 30 degree turn, horizontal cuts of the rectangle no longer follow pixel rows, so the
    // callback runs once with the rectangle unchanged, despite its height.
    ForEachRowBand(painter, QRectF(0, 0, 10, 300), [&](const QRectF& band) { bands.push_back(band); });
    ASSERT_EQ(bands.size(), 1U);
    EXPECT_EQ(bands.front(), QRectF(0, 0, 10, 300));
}

}  // namespace
}  // namespace zerlin::test
