/*
 * Paints one of two lesson cards: picture, notation, title, text and, on the first card, a red
 * hint. LessonAt picks the content, LayoutFor measures the wrapped texts and stacks them, and the
 * paint handler draws into those boxes. Measuring and drawing share the pixel-size constants; if
 * they differed, text could be cut off or overlap. The exit text is the one area that answers a
 * press, and it accepts the dialog.
 */
#include "view/guide/note_guide_dialog.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <array>

#include "view/guide/internal/guide_painting.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// The strings are just marked here and translated later by tr(), so the context named in the macro
// has to match the class's own.
const std::array<NoteGuideDialog::Lesson, 2> kLessons{{
    {":/img/guide/note_guide_1", ":/img/guide/note_number_1",
     QT_TRANSLATE_NOOP("zerlin::NoteGuideDialog",
                       "现在，按照这段简谱，我们一起完成【小星星】的第二小节吧，先来画第一个八分音符 4"),
     QT_TRANSLATE_NOOP("zerlin::NoteGuideDialog", "对照钢琴键盘的唱名，在第二小节第一拍处，单击进行绘制")},
    {":/img/guide/note_guide_2", ":/img/guide/note_number_2",
     QT_TRANSLATE_NOOP("zerlin::NoteGuideDialog", "旋律创作完成！\n再配上歌词，我就可以演唱啦"),
     QT_TRANSLATE_NOOP("zerlin::NoteGuideDialog",
                       "双击音符可以在输入框中成串输入歌词，也可以在音符上点击右键，选择从当前位置编辑歌词，或者编辑全部歌词")},
}};

void DrawFitted(QPainter& painter, const QString& path, const QRect& box) {
    const QPixmap picture(path);
    if (picture.isNull()) {
        return;
    }
    // A 600 x 400 picture in a 300 x 169 box becomes 253 x 169, kept at the box's top-left corner.
    const QSize size = picture.size().scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(box.topLeft(), size), picture);
}

constexpr int kTitlePixels = 18;
constexpr int kTextPixels = 14;
constexpr int kHintPixels = 10;
constexpr int kTextLeft = 20;
constexpr int kTextWidth = 280;
constexpr int kTextTop = 229;
constexpr int kGap = 8;

QString HintText() {
    return NoteGuideDialog::tr("同时，您还可以插入外接midi键盘或点击软件左上角「虚拟键盘」快速输入音符哦");
}

/// The box a wrapped text needs at `top` in that font.
QRect WrappedBox(const QString& text, int pixels, int top) {
    const QFontMetrics metrics(guide::PixelFont(pixels));
    // The height of 1000 is just room to wrap in; the measured height replaces it.
    const QRect needed = metrics.boundingRect(QRect(kTextLeft, top, kTextWidth, 1000), Qt::TextWordWrap, text);
    return QRect(kTextLeft, top, kTextWidth, needed.height());
}

}  // namespace

const NoteGuideDialog::Lesson& NoteGuideDialog::LessonAt(int index) {
    // An index other than 1 falls back to the first lesson, so the array is never read out of
    // range.
    return kLessons[static_cast<size_t>(index == 1 ? 1 : 0)];
}

NoteGuideDialog::TextLayout NoteGuideDialog::LayoutFor(int lesson_index) {
    const Lesson& lesson = LessonAt(lesson_index);
    TextLayout layout;
    layout.title = WrappedBox(tr(lesson.title), kTitlePixels, kTextTop);
    // bottom() is the last row inside the box, hence the + 1: a title 48 high from 229 ends at
    // 276, and the text starts at 276 + 1 + 8 = 285.
    layout.text = WrappedBox(tr(lesson.text), kTextPixels, layout.title.bottom() + 1 + kGap);
    // The second card keeps an empty hint box, which the paint handler takes as nothing to draw.
    if (lesson_index != 1) {
        layout.hint = WrappedBox(HintText(), kHintPixels, layout.text.bottom() + 1 + kGap);
    }
    return layout;
}

NoteGuideDialog::NoteGuideDialog(int lesson_index, QWidget* parent)
    : QDialog(parent), lesson_index_(lesson_index == 1 ? 1 : 0) {
    guide::SetUpBubbleWindow(this, QSize(320, 460));
}

void NoteGuideDialog::mousePressEvent(QMouseEvent* event) {
    if (kExitButton.contains(event->position().toPoint())) {
        accept();
    }
}

void NoteGuideDialog::paintEvent(QPaintEvent* /*event*/) {
    const Lesson& lesson = LessonAt(lesson_index_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The pointer hangs from the card's lower edge at 450 into the window's last 10 rows, which
    // the card leaves free.
    painter.drawPolygon(QPolygon({QPoint(106, 450), QPoint(116, 460), QPoint(126, 450)}));
    painter.drawRoundedRect(QRect(0, 0, 320, 450), 4, 4);

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawFitted(painter, QString::fromLatin1(lesson.picture), QRect(10, 10, 300, 169));
    DrawFitted(painter, QString::fromLatin1(lesson.notation), QRect(20, 189, 200, 27));

    const TextLayout layout = LayoutFor(lesson_index_);
    painter.setPen(Qt::black);
    painter.setFont(guide::PixelFont(kTitlePixels));
    painter.drawText(layout.title, Qt::TextWordWrap, tr(lesson.title));
    painter.setFont(guide::PixelFont(kTextPixels));
    painter.drawText(layout.text, Qt::TextWordWrap, tr(lesson.text));
    if (!layout.hint.isEmpty()) {
        painter.setPen(guide::kGuideRed);
        painter.setFont(guide::PixelFont(kHintPixels));
        painter.drawText(layout.hint, Qt::TextWordWrap, HintText());
    }

    painter.setPen(theme::Colour(THEME_TEXT_CANCEL));
    painter.setFont(guide::PixelFont(18));
    painter.drawText(kExitButton, Qt::AlignCenter, tr("退出教学"));
}

}  // namespace zerlin
