/*
 * Paints a singer row's background in layers: plate, image, corner badge, badge text. Hovering and
 * SetSinger only change state and ask for a repaint, which paintEvent then draws from the current
 * singer. A missing singer or missing metadata leaves the bare plate, while a missing image still
 * lets the badge through.
 */
#include "view/singer/item_singer_list_bg.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "view/theme/palette.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin {

void ItemSingerListBg::SetSinger(std::shared_ptr<AISinger> singer) {
    singer_ = std::move(singer);
    update();
}

void ItemSingerListBg::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ItemSingerListBg::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ItemSingerListBg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(theme::Colour(THEME_BORDER), 1));
    painter.setBrush(hovered_ ? theme::Colour(THEME_BORDER) : theme::Colour(THEME_CONTROL));
    painter.drawRoundedRect(rect(), 4, 4);

    if (singer_ == nullptr || singer_->metadata() == nullptr) {
        return;
    }
    // Read from disk on every paint: the image may arrive after the row was built.
    const QString background = SingerList::GetInstance()->GetMetadataImagePath(singer_->id());
    if (!background.isEmpty()) {
        const QPixmap image(background);
        if (!image.isNull()) {
            painter.drawPixmap(QRect(6, 0, width() - 6, height()), image);
        }
    }
    const auto& statuses = singer_->metadata()->status();
    // Only the first status counts, and an empty label means no badge at all.
    if (statuses.isEmpty() || statuses.first() == nullptr || statuses.first()->label().isEmpty()) {
        return;
    }
    const SingerMetaStatus& status = *statuses.first();
    // A triangle across the top left corner, its long side running from (0, 31) to (31, 0), with
    // the tip rounded by 4 like the plate.
    QPainterPath badge;
    badge.moveTo(0, 31);
    badge.lineTo(31, 0);
    badge.lineTo(4, 0);
    badge.quadTo(0, 0, 0, 4);
    badge.lineTo(0, 31);
    badge.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(status.background_color()));
    painter.drawPath(badge);

    // Turns counter-clockwise about the widget's origin, so the text rectangle's centre (3, 14)
    // lands near (11, 9), inside the triangle. Anything drawn after this would be turned too.
    painter.rotate(-40);
    painter.setPen(QPen(QColor(status.color()), 1));
    painter.setBrush(Qt::NoBrush);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRect(-7, 0, 20, 28), Qt::AlignCenter, status.label());
}

}  // namespace zerlin
