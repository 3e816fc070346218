#include "view/widget/card_layout.h"

namespace zerlin {

CardLayout::CardLayout(QWidget* parent) : QLayout(parent) {}

CardLayout::~CardLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void CardLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* CardLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* CardLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void CardLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int n = count();
    if (n == 0) {
        return;
    }
    // A negative spacing means "the style's default" to QLayout; cards take it as none.
    const int s = qMax(0, spacing());
    const int shrink = s * (n - 1);
    for (int i = 0; i < n; ++i) {
        items_.at(i)->setGeometry(QRect(rect.x() + i * s, rect.y() + i * s, rect.width() - shrink,
                                        rect.height() - shrink));
    }
}

QSize CardLayout::sizeHint() const {
    // A filled stack asks for at least a card's worth of room.
    return StackedSize(&QLayoutItem::sizeHint, count() > 0 ? QSize(100, 70) : QSize(0, 0));
}

QSize CardLayout::minimumSize() const { return StackedSize(&QLayoutItem::minimumSize, QSize(0, 0)); }

QSize CardLayout::StackedSize(QSize (QLayoutItem::*size_of)() const, QSize start) const {
    QSize size = start;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo((item->*size_of)());
    }
    // One spacing per card: room for the cascade plus a margin of one step.
    const int grow = qMax(0, spacing()) * count();
    return size + QSize(grow, grow);
}

}  // namespace zerlin
