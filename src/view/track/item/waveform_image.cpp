/*
 * Renders audio samples into a transparent image in one of three ways, chosen by how many samples
 * fall on one pixel of the whole clip. Dense audio becomes a vertical extent per column, medium
 * density becomes dots, and sparse audio becomes separate points. A pixel column is first mapped
 * to a sample index, then the sample values are mapped to rows inside a lane. BuildWaveformSummary
 * prepares block extremes that the dense mode may use to avoid reading each sample, with plain
 * reads for the parts that do not fill a block.
 */
#include "view/track/item/waveform_image.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "view/theme/palette.h"

namespace zerlin {
namespace {

const QRgb kInk = theme::Colour(THEME_PATTERN_INK).rgba();

/// One horizontal band of the image: a channel's extents grow from `centre`, clipped to
/// [top, bottom); dots sit at top + (sample + 1) * height * scale.
struct Lane {
    int top = 0;
    int centre = 0;
    int bottom = 0;
    float scale = 0.5f;
};

// Writes raw pixels without blending and ignores those outside the image, so the drawing code may
// overshoot. The cast of a scan line to QRgb needs a 32-bit format. It keeps a reference, so the
// image must outlive it.
class Canvas {
public:
    explicit Canvas(QImage& image) : image_(image), width_(image.width()), height_(image.height()) {}

    void Set(int x, int y) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) {
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = kInk;
        }
    }
    // Both ends are included; nothing is drawn when `from` lies below `to`.
    void Column(int x, int from, int to) {
        for (int y = from; y <= to; ++y) {
            Set(x, y);
        }
    }

private:
    QImage& image_;
    int width_;
    int height_;
};

/// The sample at the centre of image column i: ((x0 - A) + i) * N / W, at most N - 1.
int64_t CentreSample(const WaveformSpan& span, int i, int64_t n, int64_t w) {
    // Multiplying before dividing keeps the precision, and 64 bits hold the product. With 100000
    // samples over 1000 pixels, an image starting 200 pixels into the content maps column 50 to
    // 250 * 100000 / 1000 = 25000.
    const int64_t c = (static_cast<int64_t>(span.x0 - span.content_start) + i) * n / w;
    return std::min(c, n - 1);
}

/// Block extremes of one channel, or none.
struct BlockExtremes {
    const std::vector<float>* largest = nullptr;
    const std::vector<float>* smallest = nullptr;
};

// Reads the samples from c - k up to but not including c + k, and draws their largest value
// upwards and their smallest downwards from the lane's centre.
void DrawExtent(Canvas& canvas, const std::vector<float>& samples, const BlockExtremes& blocks, int i, int64_t c,
                int k, int h, const Lane& lane) {
    const int64_t n = static_cast<int64_t>(samples.size());
    // Each starts at the far end of the sample range, so the first sample read replaces it.
    float largest = -1.0f;
    float smallest = 1.0f;
    const int64_t first = c - k;
    const int64_t last = c + k;  // exclusive
    // The raw pointer and the block extremes are used just for windows wholly inside the channel;
    // one that crosses an end is walked with a bounds test per sample.
    if (first >= 0 && last <= n) {
        const float* data = samples.data();
        int64_t j = first;
        if (blocks.largest != nullptr) {
            constexpr int64_t kBlock = WaveformSummary::kBlock;
            // The first block is rounded up and the last down, so only blocks wholly inside count.
            // For samples 100 to 299 that gives blocks 2 and 3: 100 to 127 are read singly, 128 to
            // 255 from the summary, and 256 to 299 singly again.
            const int64_t block_first = (first + kBlock - 1) / kBlock;
            const int64_t block_last = last / kBlock;  // exclusive
            // A window such as 70 to 119 holds no whole block, so j stays at its start and the
            // plain loop reads it all.
            if (block_first < block_last) {
                for (; j < block_first * kBlock; ++j) {
                    largest = std::max(largest, data[j]);
                    smallest = std::min(smallest, data[j]);
                }
                for (int64_t b = block_first; b < block_last; ++b) {
                    largest = std::max(largest, (*blocks.largest)[b]);
                    smallest = std::min(smallest, (*blocks.smallest)[b]);
                }
                j = block_last * kBlock;
            }
        }
        for (; j < last; ++j) {
            largest = std::max(largest, data[j]);
            smallest = std::min(smallest, data[j]);
        }
    } else {
        for (int64_t j = first; j < last; ++j) {
            if (j < 0 || j >= n) {
                largest = 0.0f;
                smallest = 0.0f;
            } else {
                largest = std::max(largest, samples[j]);
                smallest = std::min(smallest, samples[j]);
            }
        }
    }
    // A peak of 0.5 in a mono image 80 high gives 0.5 * 80 * 0.5 = 20 rows.
    const int a = static_cast<int>(std::roundf(std::fabs(largest) * h * lane.scale));
    const int b = static_cast<int>(std::roundf(std::fabs(smallest) * h * lane.scale));
    canvas.Column(i, std::max(lane.centre - a, lane.top), lane.centre);
    // The lane's bottom is exclusive, hence the last row is one less.
    canvas.Column(i, lane.centre, std::min(lane.centre + b, lane.bottom - 1));
    canvas.Set(i, lane.centre);
}

int DotY(float sample, int h, const Lane& lane) {
    return lane.top + static_cast<int>((sample + 1.0f) * h * lane.scale);
}

void DrawDots(Canvas& canvas, const std::vector<float>& samples, int i, int64_t c, double d, int h,
              const Lane& lane) {
    const int64_t n = static_cast<int64_t>(samples.size());
    // About d samples around the centre share one column: c = 100 and d = 8 draw samples 96 to
    // 103. Near the ends the clamp repeats the edge sample instead of reading outside.
    const auto from = static_cast<int64_t>(static_cast<double>(c) - d / 2);
    const auto to = static_cast<int64_t>(static_cast<double>(c) + d / 2);
    for (int64_t j = from; j < to; ++j) {
        const float sample = samples[std::clamp<int64_t>(j, 0, n - 1)];
        canvas.Set(i, DotY(sample, h, lane));
    }
}

/// The sample shown at image x in the sparse mode.
float SparseSample(const std::vector<float>& samples, const WaveformSpan& span, int x, double d) {
    const int64_t n = static_cast<int64_t>(samples.size());
    // With d = 0.1, the content pixel 35 shows sample 3.
    const auto index = static_cast<int64_t>(static_cast<double>(x + span.x0 - span.content_start) * d);
    return samples[std::clamp<int64_t>(index, 0, n - 1)];
}

void DrawSparseMono(Canvas& canvas, const std::vector<float>& samples, const WaveformSpan& span, double d,
                    int step) {
    const int h = span.height;
    for (int x = 1; span.x0 + x < span.x1 - 1; x += step) {
        const int y = static_cast<int>((SparseSample(samples, span, x, d) + 1.0f) * h * 0.5f);
        for (int dx = -1; dx <= 1; ++dx) {
            if (y > 1) {
                canvas.Set(x + dx, y - 1);
            }
            canvas.Set(x + dx, y);
            canvas.Set(x + dx, y + 1);
        }
        // Fills from the point down to the last row, so each point stands on a stem.
        canvas.Column(x, y, h - 1);
    }
}

void DrawSparseStereo(QImage& image, const std::vector<float>& upper, const std::vector<float>& lower,
                      const WaveformSpan& span, double d, int step) {
    const int h = span.height;
    const int m = h / 2;
    // Here 1 is at the top of a lane and -1 at its bottom: at height 80, the samples 1, 0 and -1
    // give rows 0, 20 and 40, and the lower lane adds 40.
    auto lane_y = [h](float sample, int offset) { return static_cast<int>((1.0f - sample) * h * 0.25f + offset); };
    // The painter ends with this function, before the caller returns the image.
    QPainter painter(&image);
    const QColor ink = QColor::fromRgba(kInk);
    const QPen point_pen(ink, 3);
    const QPen line_pen(ink, 1);
    // Reading the front needs channels with at least one sample; DrawWaveformImage has checked
    // that.
    QPoint previous_upper(1, lane_y(upper.front(), 0));
    QPoint previous_lower(1, lane_y(lower.front(), m));
    for (int x = 1; span.x0 + x < span.x1 - 1; x += step) {
        const QPoint point_upper(x, lane_y(SparseSample(upper, span, x, d), 0));
        const QPoint point_lower(x, lane_y(SparseSample(lower, span, x, d), m));
        painter.setPen(point_pen);
        painter.drawPoint(point_upper);
        painter.drawPoint(point_lower);
        painter.setPen(line_pen);
        painter.drawLine(previous_upper, point_upper);
        painter.drawLine(previous_lower, point_lower);
        previous_upper = point_upper;
        previous_lower = point_lower;
    }
}

}  // namespace

WaveformSummary BuildWaveformSummary(const std::list<std::vector<float>>& channels) {
    WaveformSummary summary;
    for (const std::vector<float>& samples : channels) {
        // Samples after the last whole block get no entry: 200 samples make 3 blocks and leave 8,
        // which DrawExtent reads directly.
        const size_t blocks = samples.size() / WaveformSummary::kBlock;
        std::vector<float>& largest = summary.largest.emplace_back(blocks, -1.0f);
        std::vector<float>& smallest = summary.smallest.emplace_back(blocks, 1.0f);
        // Eight independent lanes per block keep the comparisons out of one dependency chain.
        constexpr int kLanes = 8;
        for (size_t b = 0; b < blocks; ++b) {
            const float* data = samples.data() + b * WaveformSummary::kBlock;
            float high[kLanes];
            float low[kLanes];
            std::copy(data, data + kLanes, high);
            std::copy(data, data + kLanes, low);
            // Stepping by 8 stays inside the block because kBlock is a multiple of kLanes; keep
            // that true if either changes.
            for (int j = kLanes; j < WaveformSummary::kBlock; j += kLanes) {
                for (int l = 0; l < kLanes; ++l) {
                    high[l] = high[l] < data[j + l] ? data[j + l] : high[l];
                    low[l] = low[l] > data[j + l] ? data[j + l] : low[l];
                }
            }
            for (int l = 0; l < kLanes; ++l) {
                largest[b] = std::max(largest[b], high[l]);
                smallest[b] = std::min(smallest[b], low[l]);
            }
        }
    }
    return summary;
}

QImage DrawWaveformImage(const std::list<std::vector<float>>& channels, const WaveformSpan& span,
                         const WaveformSummary* summary) {
    const int width = span.x1 - span.x0;
    const int64_t w = static_cast<int64_t>(span.content_end) - span.content_start;
    // No content width would divide by zero below.
    if (width <= 0 || span.height <= 0 || w <= 0 || channels.empty() || channels.size() > 2) {
        return {};
    }
    const std::vector<float>& first = channels.front();
    // With a single channel this is the same vector as the first.
    const std::vector<float>& second = channels.back();
    const int64_t n = static_cast<int64_t>(first.size());
    if (n == 0 || second.empty()) {
        return {};
    }
    QImage image(width, span.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    Canvas canvas(image);
    const int h = span.height;
    // Measured over the whole content, not the drawn columns, so scrolling does not switch the
    // drawing mode.
    const double d = static_cast<double>(n) / static_cast<double>(w);
    const bool stereo = channels.size() == 2;
    // The lower lane reads the second channel; it may hold fewer samples than the first.
    const int64_t lower_n = static_cast<int64_t>(second.size());
    const Lane mono{0, h / 2, h, 0.5f};
    const Lane upper{0, h / 4, h / 2, 0.25f};
    const Lane lower{h / 2, h / 2 + h / 4, h, 0.25f};
    // A summary with a different channel count is ignored and the samples are read instead.
    const bool summed = summary != nullptr && summary->largest.size() == channels.size();
    const BlockExtremes first_blocks = summed ? BlockExtremes{&summary->largest.front(), &summary->smallest.front()}
                                              : BlockExtremes{};
    const BlockExtremes second_blocks = summed ? BlockExtremes{&summary->largest.back(), &summary->smallest.back()}
                                               : BlockExtremes{};

    if (d >= 1.0) {
        // Half the window, rounded down: d = 101.5 gives k = 50, so 100 samples per column.
        const int k = static_cast<int>(d) / 2;
        for (int i = 0; i < width; ++i) {
            const int64_t c = CentreSample(span, i, n, w);
            if (!stereo) {
                d > 50 ? DrawExtent(canvas, first, first_blocks, i, c, k, h, mono)
                       : DrawDots(canvas, first, i, c, d, h, mono);
                continue;
            }
            const int64_t c_lower = std::min(c, lower_n - 1);
            if (d > 50) {
                DrawExtent(canvas, first, first_blocks, i, c, k, h, upper);
                DrawExtent(canvas, second, second_blocks, i, c_lower, k, h, lower);
            } else {
                DrawDots(canvas, first, i, c, d, h, upper);
                DrawDots(canvas, second, i, c_lower, d, h, lower);
            }
        }
        return image;
    }
    // Below one sample per pixel w is larger than n, so the step is at least 1 and the loops
    // advance. With 250 pixels for 100 samples it is 2, and some samples are shown twice.
    const int step = static_cast<int>(w / n);
    if (stereo) {
        DrawSparseStereo(image, first, second, span, d, step);
    } else {
        DrawSparseMono(canvas, first, span, d, step);
    }
    return image;
}

}  // namespace zerlin
