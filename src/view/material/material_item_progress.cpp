/*
 * Draws a thin progress strip and turns presses and drags on it into a ratio for seeking.
 * SetProgress stores the played share and PosChanged reports the wanted one; the strip does not
 * move itself, but waits for the next SetProgress.
 */
#include "view/material/material_item_progress.h"

#include "view/theme/palette.h"

#include <QMouseEvent>
#include <QPainter>

namespace zerlin {

MaterialItemProgress::MaterialItemProgress(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

void MaterialItemProgress::SetActive(bool active) {
    active_ = active;
    update();
}

void MaterialItemProgress::SetProgress(int position, int duration) {
    // A player that does not know the length yet reports 0: nothing played rather than inf.
    ratio_ = duration > 0 ? static_cast<float>(position) / static_cast<float>(duration) : 0.0F;
    update();
}

void MaterialItemProgress::EmitRatio(QMouseEvent* event) {
    if (width() > 0) {
        emit PosChanged(static_cast<float>(event->position().x()) / static_cast<float>(width()));
    }
}

void MaterialItemProgress::mousePressEvent(QMouseEvent* event) {
    EmitRatio(event);
    // Accepting the press keeps it from the parent widget.
    event->accept();
}

void MaterialItemProgress::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        EmitRatio(event);
    }
    event->accept();
}

void MaterialItemProgress::paintEvent(QPaintEvent* /*event*/) {
    // An inactive strip paints nothing but keeps its height, so the row's layout does not jump.
    if (!active_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::Colour(THEME_PROGRESS_TRACK));
    // Of the 9 pixels of height, 3 stay free above and below, which leaves a bar 3 pixels high.
    painter.drawRoundedRect(QRectF(0, 3, width(), height() - 6), 2, 2);
    painter.setBrush(theme::Colour(THEME_ACCENT));
    painter.drawRoundedRect(QRectF(0, 3, static_cast<int>(static_cast<float>(width()) * ratio_), height() - 6), 2, 2);
}

}  // namespace zerlin
