/*
 * Paints the background of a track's head as one filled rectangle chosen from the widget's state,
 * with an optional tag image on top. The setters store their value and schedule a repaint;
 * paintEvent then gets colour and opacity from SingerHeadFill::For, which keeps the choice in one
 * place.
 */
#include "view/track/singer_head_bg.h"

#include "view/theme/palette.h"

#include <QPainter>
#include <QPixmap>

namespace zerlin {

SingerHeadFill SingerHeadFill::For(bool recording, bool selected, bool hovered, const QString& track_color) {
    // The first match wins, so a recording head keeps its fill even while selected or hovered. An
    // opacity below 1.0 lets what lies behind show through.
    if (recording) {
        return {theme::Colour(THEME_ACCENT), 0.38};
    }
    if (selected) {
        return {QColor(track_color), 0.3};
    }
    if (hovered) {
        return {theme::Colour(THEME_CONTROL), 1.0};
    }
    return {theme::Colour(THEME_PANEL_SIDE), 1.0};
}

SingerHeadBg::SingerHeadBg(QWidget* parent) : QWidget(parent) {}

void SingerHeadBg::SetSelected(bool selected) {
    selected_ = selected;
    update();
}

void SingerHeadBg::SetRecording(bool recording) {
    recording_ = recording;
    update();
}

void SingerHeadBg::SetRap(bool rap) {
    rap_ = rap;
    update();
}

void SingerHeadBg::SetHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

void SingerHeadBg::SetColor(const QString& color) {
    color_ = color;
    update();
}

void SingerHeadBg::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const SingerHeadFill fill = SingerHeadFill::For(recording_, selected_, hovered_, color_);
    painter.setOpacity(fill.opacity);
    painter.setBrush(fill.color);
    painter.drawRect(rect());
    if (rap_) {
        QPixmap tag;
        // If the image cannot be loaded, the head is shown without a tag.
        if (tag.load(QStringLiteral(":/img/track/rap_tag"))) {
            painter.drawPixmap(QRect(100, 0, 115, height()), tag);
        }
    }
}

}  // namespace zerlin
