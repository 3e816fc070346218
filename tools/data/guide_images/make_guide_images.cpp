// Draws the pictures of the editor's guide bubbles with QPainter and writes them as PNG.
//
// Output, under src/resources/img/guide/ (or the folder given as the first argument):
//   note_guide_1.png (300 x 169, a piano-roll excerpt with the pen cursor placing a note),
//   note_guide_2.png (320 x 180, a note with the lyric input box and its candidates),
//   note_number_1.png and note_number_2.png (200 x 27, a line of numbered notation with the 4 marked),
//   tool_icon.png (273 x 150, an audio track's context menu with its "工具" submenu).
// Built only on request (target make_guide_images); run with QT_QPA_PLATFORM=offscreen.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>

namespace {

// The accent colour shared by every picture: sung notes, the lyric box's border, the first
// candidate, the marked 4 and the marked menu row. Changing it changes them all together.
const QColor kRed(0xFF, 0x3A, 0x3A);
const QColor kDark(0x24, 0x28, 0x2C);
const QColor kDarker(0x1C, 0x1F, 0x22);

// The size is in pixels, not points, so text keeps its proportion to the hard-coded coordinates
// whatever the screen's DPI. If the family isn't installed, Qt substitutes another, and text
// widths may shift.
QFont Font(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A new QImage holds uninitialised memory, so the fill is needed even where later drawing covers
// most of the picture.
QImage NewImage(int w, int h, const QColor& fill) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The pen tool's cursor with its tip at `tip`.
void DrawPen(QPainter& p, QPointF tip) {
    p.save();
    // With the origin moved to the tip, the turn by -45 degrees swings the body down and to the
    // right: local (0, 26) lands about 18 pixels right of and 18 below the tip.
    p.translate(tip);
    p.rotate(-45);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 8), QPointF(4, 26), QPointF(-4, 26), QPointF(-4, 8)}));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(1.6, 3.2), QPointF(-1.6, 3.2)}));
    p.restore();
}

// Keyboard strip and grid of a piano roll; returns the row height.
int DrawRoll(QPainter& p, QRect area, int keys_width, int rows, int bars) {
    // Whole pixels only: 153 / 12 gives 12, so 9 pixels at the bottom of the first guide stay
    // background, crossed only by the beat lines. Callers place notes with the returned height, so
    // they must not divide again by themselves.
    const int row = area.height() / rows;
    static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    for (int i = 0; i < rows; ++i) {
        // Rows count down the screen but keys count up, so the bottom row is key 0, a C. With 12
        // rows, row 11 is C, row 6 is key 5 (F) and row 4 is key 7 (G).
        const int key = (rows - 1 - i) % 12;
        const QRect band(area.left() + keys_width, area.top() + i * row, area.width() - keys_width, row);
        p.fillRect(band, kBlack[key] ? QColor(0x2A, 0x2E, 0x33) : QColor(0x31, 0x36, 0x3B));
        const QRect k(area.left(), band.top(), keys_width, row);
        p.fillRect(k, kBlack[key] ? QColor(0x20, 0x20, 0x20) : QColor(0xEE, 0xEE, 0xEE));
        p.setPen(QColor(0x99, 0x99, 0x99));
        p.drawLine(k.bottomLeft(), k.bottomRight());
    }
    const int grid_w = area.width() - keys_width;
    for (int b = 0; b <= bars * 4; ++b) {
        const int x = area.left() + keys_width + b * grid_w / (bars * 4);
        p.setPen(b % 4 == 0 ? QColor(0x5A, 0x60, 0x66) : QColor(0x3C, 0x42, 0x48));
        p.drawLine(x, area.top(), x, area.bottom());
    }
    return row;
}

// The saved state brings back the caller's pen, brush and font afterwards. An empty lyric draws no
// text; the outline form leaves the grid visible through the note.
void DrawNote(QPainter& p, QRectF r, const QString& lyric, bool outline_only = false) {
    p.save();
    if (outline_only) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
    }
    p.drawRoundedRect(r, 2, 2);
    if (!lyric.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(Font(9));
        p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, lyric);
    }
    p.restore();
}

QImage NoteGuide1() {
    QImage image = NewImage(300, 169, kDark);
    // The painter is declared after the image and so is destroyed before it; a painter must not
    // outlive the device it paints on. The other pictures keep the same order.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 300, 16), kDarker);
    p.setPen(QColor(0xAA, 0xAA, 0xAA));
    p.setFont(Font(9));
    p.drawText(QPoint(36, 12), QStringLiteral("1"));
    // The second bar's line is at 30 + 4 * 270 / 8 = 165, so its number starts 3 pixels to the
    // right of it. The y of 12 is the text's baseline.
    p.drawText(QPoint(168, 12), QStringLiteral("2"));
    const QRect roll(0, 16, 300, 153);
    const int row = DrawRoll(p, roll, 30, 12, 2);
    const int beat = (300 - 30) / 8;
    const auto note = [&](int beat_index, int pitch_row, double beats, const QString& lyric) {
        // One pixel is taken off on each side, which leaves a 2-pixel gap between neighbouring
        // notes and keeps the row borders visible.
        return QRectF(30 + beat_index * beat + 1, roll.top() + pitch_row * row + 1, beats * beat - 2, row - 2);
    };
    // First bar: 1 1 5 5 6 6 5 as eighths and a half.
    const int rows[] = {11, 11, 4, 4, 2, 2};
    const QStringList lyrics = {QStringLiteral("一"), QStringLiteral("闪"), QStringLiteral("一"),
                                QStringLiteral("闪"), QStringLiteral("亮"), QStringLiteral("晶")};
    // Half a beat each, so the six notes fill beats 0 to 2 and the next one starts at beat 3.
    // `rows` and `lyrics` are read by the same index and must stay equally long.
    for (int i = 0; i < 6; ++i) {
        DrawNote(p, QRectF(30 + i * beat / 2.0 + 1, roll.top() + rows[i] * row + 1, beat / 2.0 - 2, row - 2), lyrics[i]);
    }
    DrawNote(p, note(3, 4, 1, QString()), QStringLiteral("晶"));
    // Where the lesson note goes: the 4 at the second bar's first beat.
    const QRectF target(30 + 4 * beat + 1, roll.top() + 6 * row + 1, beat / 2.0 - 2, row - 2);
    DrawNote(p, target, QString(), true);
    // Drawn last so that the cursor lies over the dashed target note.
    DrawPen(p, target.center() + QPointF(2, 2));
    return image;
}

QImage NoteGuide2() {
    QImage image = NewImage(320, 180, kDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect roll(0, 0, 320, 180);
    const int row = DrawRoll(p, roll, 30, 10, 1);
    // Rows are 18 pixels here, so the note spans y 109 to 125. The box and the list are placed
    // relative to it, 6 pixels above and 6 below.
    const QRectF note(80, roll.top() + 6 * row + 1, 60, row - 2);
    DrawNote(p, note, QString());
    // The lyric box over the note with the typed text and a caret.
    const QRectF box(note.left() - 4, note.top() - 30, 150, 24);
    p.setPen(QPen(kRed, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(Qt::black);
    p.setFont(Font(13));
    p.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("si"));
    // The caret's offset is fixed, not measured: text starts at 6 and the caret stands at 22.
    // Another text or font size needs another offset.
    p.drawLine(QPointF(box.left() + 22, box.top() + 5), QPointF(box.left() + 22, box.bottom() - 5));
    // Candidate list under it.
    const QRectF list(box.left(), note.bottom() + 6, 200, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    p.drawRoundedRect(list, 3, 3);
    const QStringList candidates = {QStringLiteral("四"), QStringLiteral("是"), QStringLiteral("思"),
                                    QStringLiteral("丝"), QStringLiteral("死")};
    p.setFont(Font(13));
    for (int i = 0; i < candidates.size(); ++i) {
        // Five cells at a 38-pixel pitch end at 4 + 4 * 38 + 36 = 192, inside the list's 200. A
        // sixth would run out of it.
        const QRectF cell(list.left() + 4 + i * 38, list.top() + 3, 36, list.height() - 6);
        if (i == 0) {
            p.setBrush(kRed);
            p.drawRoundedRect(cell, 3, 3);
        }
        p.setPen(i == 0 ? Qt::white : Qt::black);
        p.drawText(cell, Qt::AlignCenter, QStringLiteral("%1.%2").arg(i + 1).arg(candidates[i]));
        p.setPen(Qt::NoPen);
    }
    return image;
}

// "1 1 5 5 6 6 5 - | 4 4 3 3 2 2 1 -" with the first 4 marked; the second strip also marks it done.
QImage NoteNumber(bool done) {
    QImage image = NewImage(200, 27, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList digits = {"1", "1", "5", "5", "6", "6", "5", "-", "|", "4", "4", "3", "3", "2", "2", "1", "-"};
    p.setFont(Font(13, true));
    // 17 symbols share the 200 pixels, about 11.8 each, bar line and dashes included.
    const double step = 200.0 / digits.size();
    for (int i = 0; i < digits.size(); ++i) {
        const QRectF cell(i * step, 3, step, 21);
        // Index 9 is the first 4, counting the dash and the bar line before it. Changing `digits`
        // means changing this index and the two long notes excluded below.
        if (i == 9) {
            p.setPen(Qt::NoPen);
            p.setBrush(done ? QColor(0x52, 0xC4, 0x1A) : kRed);
            p.drawRoundedRect(cell.adjusted(0.5, 0, -0.5, 0), 3, 3);
        }
        p.setPen(i == 9 ? Qt::white : Qt::black);
        p.drawText(cell, Qt::AlignCenter, digits[i]);
        // Eighth notes carry a line under the digit.
        if (digits[i] != "-" && digits[i] != "|" && i != 6 && i != 15) {
            p.setPen(QPen(i == 9 ? Qt::white : Qt::black, 1));
            p.drawLine(QPointF(cell.left() + 2, cell.bottom() - 1), QPointF(cell.right() - 2, cell.bottom() - 1));
        }
    }
    return image;
}

QImage ToolIcon() {
    QImage image = NewImage(273, 150, QColor(0x31, 0x36, 0x3B));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The audio pattern under the menu.
    p.fillRect(QRect(0, 6, 273, 34), QColor(0x3A, 0x8E, 0xE6, 120));
    p.setPen(QColor(0x9C, 0xC8, 0xF5));
    for (int x = 2; x < 273; x += 3) {
        // A fixed formula instead of random numbers gives the same waveform on every run. Heights
        // range from 4 to 26, within the 34-pixel band; x = 2 gives 4 + 74 % 23 = 9.
        const int h = 4 + ((x * 37) % 23);
        p.drawLine(x, 23 - h / 2, x, 23 + h / 2);
    }
    // Rows are 22 pixels high with 4 of padding, so a frame needs at least 22 * items + 8: 118 of
    // 124 for five items, 52 of 56 for two. A `marked` of -1 matches no row.
    const auto menu = [&](QRect frame, const QStringList& items, int marked, bool arrow_at_marked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawRoundedRect(frame, 4, 4);
        p.setFont(Font(12));
        for (int i = 0; i < items.size(); ++i) {
            const QRect item(frame.left() + 4, frame.top() + 4 + i * 22, frame.width() - 8, 22);
            if (i == marked) {
                p.setPen(Qt::NoPen);
                p.setBrush(kRed);
                p.drawRoundedRect(item, 3, 3);
            }
            p.setPen(Qt::white);
            p.drawText(item.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, items[i]);
            if (i == marked && arrow_at_marked) {
                p.setBrush(Qt::white);
                const QPointF c(item.right() - 8, item.center().y());
                p.drawPolygon(QPolygonF({c + QPointF(-3, -4), c + QPointF(2, 0), c + QPointF(-3, 4)}));
            }
        }
    };
    menu(QRect(10, 16, 118, 124),
         {QStringLiteral("复制"), QStringLiteral("剪切"), QStringLiteral("删除"), QStringLiteral("升降调"),
          QStringLiteral("工具")},
         4, true);
    // Starts 4 pixels right of the first menu, and its height spans the marked row (y 108 to 130),
    // so that row's arrow points at it.
    menu(QRect(132, 90, 128, 56), {QStringLiteral("人声转midi"), QStringLiteral("人声伴奏分离")}, -1, false);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any picture is made: Qt's font handling needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral(ZERLIN_SOURCE_DIR "/src/resources/img/guide");
    // The result isn't checked here; a folder that can't be made shows up as a failed save below.
    QDir().mkpath(out);
    const std::pair<const char*, QImage> pictures[] = {
        {"note_guide_1.png", NoteGuide1()},    {"note_guide_2.png", NoteGuide2()},
        {"note_number_1.png", NoteNumber(false)}, {"note_number_2.png", NoteNumber(true)},
        {"tool_icon.png", ToolIcon()},
    };
    for (const auto& [name, image] : pictures) {
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        // The format follows from the name's suffix. The first failure ends the run with 1, and
        // pictures already written stay.
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
