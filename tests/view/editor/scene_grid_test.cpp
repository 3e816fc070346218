#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <vector>

#include "editor_fixture.h"
#include "view/editor/internal/time_grid.h"
#include "support/test_pictures.h"

using namespace zerlin;
using zerlin::test::FixtureView;
using zerlin::test::OpenFixtureWork;

namespace {

struct GridColumn {
    int x;
    bool solid;  // every row of the column in the grid colour
};

// Columns holding the grid colour in a rendered image; a dashed line covers only part of its column.
std::vector<GridColumn> GridColumns(const QImage& image, int top = 0) {
    std::vector<GridColumn> columns;
    const QRgb grid = qRgb(0x3F, 0x42, 0x44);
    for (int x = 0; x < image.width(); ++x) {
        int hits = 0;
        for (int y = top; y < image.height(); ++y) {
            hits += (image.pixel(x, y) & 0xFFFFFF) == (grid & 0xFFFFFF) ? 1 : 0;
        }
        if (hits > 0) {
            columns.push_back({x, hits == image.height() - top});
        }
    }
    return columns;
}

QImage RenderViewport(FixtureView& view) {
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    zerlin::test::KeepTestPicture(image, QStringLiteral("editor_grid_%1.png").arg(view.GetScaleX()->factor()));
    return image;
}

}  // namespace

TEST(SceneGrid, SpacingAdaptsToTheZoomInThePianoRoll) {
    struct Case {
        double factor;
        double spacing_px;
        const char* kinds;  // S solid (bar or beat), D dashed grid line, from tick 0 on
    };
    // 4/4 at 1/16 (grid 120 ticks): every 120 ticks; every 240 with dashes half-way between beats;
    // bars only; every third bar.
    const Case cases[] = {
        {30, 360, "SDDDS"},
        {1, 24, "SDSDSDSDS"},
        {0.2, 38.4, "SSSSS"},
        {0.05, 28.8, "SSSSS"},
    };
    for (const Case& c : cases) {
        OpenFixtureWork(1920 * 1000);
        FixtureView view(false, {1600, 300});
        view.show();
        view.GetScaleX()->set_scale_factor(c.factor);
        ASSERT_DOUBLE_EQ(view.GetScaleX()->factor(), c.factor);
        const std::vector<GridColumn> columns = GridColumns(RenderViewport(view));
        const std::string kinds(c.kinds);
        ASSERT_GE(columns.size(), kinds.size()) << c.factor;
        for (size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_NEAR(columns[i].x, i * c.spacing_px, 1.0) << "factor " << c.factor << " line " << i;
            EXPECT_EQ(columns[i].solid, kinds[i] == 'S') << "factor " << c.factor << " line " << i;
        }
    }
}

TEST(SceneGrid, ArrangementViewDrawsEveryBeatSolid) {
    OpenFixtureWork(1920 * 1000);
    FixtureView view(true, {800, 300});
    view.show();
    const std::vector<GridColumn> columns = GridColumns(RenderViewport(view));
    ASSERT_GE(columns.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(columns[i].x, i * 48.0, 1.0);
        EXPECT_TRUE(columns[i].solid);
    }
}

TEST(SceneGrid, SignatureChangeRestartsTheBarCount) {
    auto work = OpenFixtureWork(1920 * 1000);
    work->AddBeat(2, 3, 4);  // 3/4 from tick 3840
    const TimeGridLines lines = CollectTimeGrid(*work, 0.1 * 0.2, 0, 12000, false);
    const std::vector<int64_t> expected_bars = {0, 1920, 3840, 5280, 6720, 8160, 9600, 11040};
    EXPECT_EQ(lines.bars, expected_bars);
}

TEST(SceneGrid, NarrowRangeStillCoversTwoBarsAndScrolledRangeStartsOneBarEarlier) {
    auto work = OpenFixtureWork(1920 * 1000);
    // Piano roll at factor 0.2 draws bar lines only.
    TimeGridLines lines = CollectTimeGrid(*work, 0.02, 0, 10, false);
    EXPECT_EQ(lines.bars, (std::vector<int64_t>{0, 1920}));
    lines = CollectTimeGrid(*work, 0.02, 1920 * 10 + 5, 1920 * 10 + 10, false);
    EXPECT_EQ(lines.bars, (std::vector<int64_t>{1920 * 9, 1920 * 10}));
}

TEST(SceneGrid, SpacingTable) {
    struct Case {
        int64_t beat, bar, grid;
        double pixels_per_tick;
        int64_t expected;
    };
    const Case cases[] = {
        {480, 1920, 120, 3.0, 120},      // factor 30
        {480, 1920, 120, 0.1, 240},      // factor 1
        {480, 1920, 120, 0.02, 1920},    // factor 0.2
        {480, 1920, 120, 0.005, 5760},   // factor 0.05
        {480, 1920, 480, 0.1, 480},      // arrangement, factor 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeGridSpacing(c.beat, c.bar, c.grid, c.pixels_per_tick), c.expected) << c.pixels_per_tick;
    }
    // A vanishing zoom (an empty song zoomed out) ends with one line beyond any song.
    EXPECT_GE(TimeGridSpacing(480, 1920, 120, 1e-300), int64_t{1} << 40);
}

TEST(SceneGrid, SceneIsAsWideAsTheSongAtTheCurrentZoom) {
    OpenFixtureWork(192000);
    FixtureView view(false);
    view.GetScaleX()->set_scale_factor(2);
    EXPECT_EQ(view.scene()->sceneRect(), QRectF(0, 0, 192000 * 0.1 * 2, 128 * 19));
}

// The grid's lines are filled as rectangles when nothing scales or smooths them; the pixels must
// stay those of stroking the same lines, at any sub-pixel offset of the view.
TEST(SceneGrid, FilledLinesSetThePixelsOfStrokedLines) {
    QPen solid(QColor(0x3F, 0x42, 0x44), 1);
    QPen dashed = solid;
    dashed.setDashPattern({3, 6});
    const QVector<double> xs{0.0, 3.2, 10.5, 17.75, 24.999, 31.0, 39.6};
    struct Case {
        QPointF offset;
        double top;
        double bottom;
    };
    const Case cases[] = {{{0, 0}, 0, 50},          {{0.3, 0.6}, 0.4, 47.5},  {{-12.7, 3.5}, 2.5, 40.2},
                          {{5.5, -7.25}, -3, 80},   {{2, -1000.5}, 0, 2000},  {{0, 20}, -0.5, 30}};
    for (const Case& c : cases) {
        for (const QPen& pen : {solid, dashed}) {
            QImage stroked(48, 64, QImage::Format_RGB32);
            QImage filled(48, 64, QImage::Format_RGB32);
            stroked.fill(Qt::white);
            filled.fill(Qt::white);
            {
                QPainter painter(&stroked);
                painter.translate(c.offset);
                QVector<QLineF> lines;
                for (const double x : xs) {
                    lines.append(QLineF(x, c.top, x, c.bottom));
                }
                painter.setPen(pen);
                painter.drawLines(lines);
            }
            {
                QPainter painter(&filled);
                painter.translate(c.offset);
                DrawVerticalLines(&painter, xs, c.top, c.bottom, pen);
            }
            EXPECT_EQ(stroked, filled) << "offset " << c.offset.x() << "," << c.offset.y() << " top " << c.top
                                       << (pen.style() == Qt::SolidLine ? " solid" : " dashed");
        }
    }
}
