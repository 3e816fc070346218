// The voice outline's area cut into wide runs must paint exactly the pixels of its columns.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

#include "view/editor/internal/outline_runs.h"

namespace zerlin::test {
namespace {

// `extents` holds one height in pixels for each column, from left to right; 0 is a silent column.
struct RunsCase {
    const char* name;
    std::vector<int> extents;
};

// How often each pixel of a grid [0, width) x [0, height) is covered by the runs.
std::vector<int> Coverage(const QVector<QRect>& rects, int width, int height) {
    std::vector<int> hits(static_cast<size_t>(width * height), 0);
    for (const QRect& r : rects) {
        // QRect's bottom() and right() are the last pixels inside, hence the inclusive comparison.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                // A pixel outside the grid is reported as a failure and not counted, which also
                // keeps the index within `hits`.
                if (x >= 0 && x < width && y >= 0 && y < height) {
                    ++hits[static_cast<size_t>(y * width + x)];
                } else {
                    ADD_FAILURE() << "a run leaves its columns at " << x << "," << y;
                }
            }
        }
    }
    return hits;
}

TEST(OutlineRunsTest, EveryPixelUnderEachColumnIsCoveredOnceAndNoOtherInPiecesTheEngineFillsAlone) {
    std::vector<RunsCase> cases = {
        {"empty", {}},
        {"silent", {0, 0, 0}},
        {"one column", {5}},
        {"plateau", {4, 4, 4, 4}},
        {"rising then falling", {1, 3, 6, 6, 2, 0, 7}},
        {"valley", {9, 2, 9}},
        {"taller than one fill", {200, 150, 65, 64, 63, 1}},
        {"not closed by a silent column", {3, 8, 8}},
    };
    // The fixed seed gives the same 40 random cases on every run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    for (int n = 0; n < 40; ++n) {
        std::vector<int> extents(static_cast<size_t>(random.bounded(1, 120)));
        for (int& e : extents) {
            e = random.bounded(0, 140);
        }
        cases.push_back({"random", extents});
    }
    // The free columns on the left expose runs that ignore the offset. The base exceeds the
    // tallest extent, 200, so correct runs fit the grid both ways.
    constexpr int kLeft = 7;
    constexpr int kBase = 250;
    for (const RunsCase& c : cases) {
        for (const int direction : {-1, 1}) {
            SCOPED_TRACE(std::string(c.name) + (direction < 0 ? " up" : " down"));
            const QVector<int> extents(c.extents.begin(), c.extents.end());
            QVector<QRect> rects;
            AppendOutlineRuns(extents, kLeft, kBase, direction, &rects);
            const int width = kLeft + static_cast<int>(extents.size());
            const int height = 2 * kBase;
            const std::vector<int> hits = Coverage(rects, width, height);
            for (int x = 0; x < width; ++x) {
                const int extent = x >= kLeft ? extents[x - kLeft] : 0;
                for (int y = 0; y < height; ++y) {
                    // An extent of 3 covers rows 247 to 249 upward and 250 to 252 downward; the
                    // base row belongs to the downward side only.
                    const bool inside = direction < 0 ? (y < kBase && y >= kBase - extent) : (y >= kBase && y < kBase + extent);
                    // The count must be exact: 2 would mean overlapping runs, which a translucent
                    // brush paints darker.
                    ASSERT_EQ(hits[static_cast<size_t>(y * width + x)], inside ? 1 : 0) << "column " << x << ", row " << y;
                }
            }
            for (const QRect& r : rects) {
                // Columns taller than this limit have to be split into stacked pieces, which the
                // coverage check above shows to join without gaps.
                EXPECT_LE(r.height(), kOutlineRowsPerFill);
                EXPECT_GT(r.width(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace zerlin::test
