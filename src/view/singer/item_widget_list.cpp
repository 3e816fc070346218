#include "view/singer/item_widget_list.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace zerlin {

ItemWidgetList::ItemWidgetList(QWidget* parent) : QListWidget(parent) {
    // Scrolling moves every row with the viewport; the ones coming into view must be shown.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ItemWidgetList::PlaceWidgets);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ItemWidgetList::PlaceWidgets);
}

QList<QWidget*> ItemWidgetList::PlacedWidgets() const {
    QList<QWidget*> widgets;
    for (const Placed& placed : placed_) {
        if (placed.widget != nullptr) {
            widgets.append(placed.widget);
        }
    }
    return widgets;
}

void ItemWidgetList::updateEditorGeometries() { PlaceWidgets(); }

void ItemWidgetList::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    // Passes were skipped while hidden; rows may stand anywhere.
    full_pass_needed_ = true;
    PlaceWidgets();
}

void ItemWidgetList::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                 const QList<int>& roles) {
    QListWidget::dataChanged(top_left, bottom_right, roles);
    // setItemWidget announces its entry this way: a new row, shown by the stock view wherever
    // it stands until the next pass decides.
    if (top_left != bottom_right || full_pass_needed_) {
        return;
    }
    if (QWidget* widget = indexWidget(top_left)) {
        const bool known =
            std::any_of(placed_.cbegin(), placed_.cend(), [widget](const Placed& p) { return p.widget == widget; });
        full_pass_needed_ = !known;
    }
}

void ItemWidgetList::rowsInserted(const QModelIndex& parent, int start, int end) {
    // The stock view places every row after every insertion, which makes filling a shown list
    // quadratic; one pass after the layout the insertion schedules is enough.
    inserting_ = true;
    QListWidget::rowsInserted(parent, start, end);
    inserting_ = false;
    full_pass_needed_ = true;
    scheduleDelayedItemsLayout();
}

void ItemWidgetList::Place(QWidget* widget, const QModelIndex& index, const QRect& rect,
                           QStyleOptionViewItem& option) {
    option.rect = rect;
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index)) {
        delegate->updateEditorGeometry(widget, option, index);
    } else {
        widget->setGeometry(option.rect);
    }
    widget->show();
}

void ItemWidgetList::PlaceWidgets() {
    if (placing_ || inserting_) {
        return;
    }
    // Nothing shows: the rows are placed when the list is shown again.
    if (!isVisible()) {
        full_pass_needed_ = true;
        return;
    }
    placing_ = true;
    // A pending layout runs first (and calls back here, which the flag turns away).
    executeDelayedItemsLayout();

    const QRect area = viewport()->rect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QList<Placed> placed;
    QSet<QWidget*> placed_set;
    const int total = count();
    // The entries from the top edge down; the whole list after entries or rows came, so that
    // rows just added (shown by the stock view wherever they were put) are hidden as well.
    const bool full_pass = full_pass_needed_ || total != seen_count_;
    seen_count_ = total;
    full_pass_needed_ = false;
    const QModelIndex top = indexAt(area.topLeft());
    for (int i = full_pass || !top.isValid() ? 0 : top.row(); i < total; ++i) {
        QListWidgetItem* entry = item(i);
        const QModelIndex index = indexFromItem(entry);
        const QRect rect = entry->isHidden() ? QRect() : visualRect(index);
        const bool in_view = rect.isValid() && rect.intersects(area);
        QWidget* widget = indexWidget(index);
        if (widget != nullptr && in_view) {
            Place(widget, index, rect, option);
            placed.append({QPersistentModelIndex(index), widget});
            placed_set.insert(widget);
        } else if (widget != nullptr && full_pass && !widget->isHidden()) {
            widget->hide();
        }
        if (!full_pass && rect.isValid() && rect.top() > area.bottom()) {
            break;
        }
    }
    QWidget* focus = QApplication::focusWidget();
    for (const Placed& old : std::as_const(placed_)) {
        QWidget* widget = old.widget;
        if (widget == nullptr || placed_set.contains(widget) || widget->isHidden()) {
            continue;
        }
        // A row holding the focus (an editor open in it) stays out of view rather than hidden,
        // as in the stock view, so that scrolling does not end the edit.
        if (focus != nullptr && widget->isAncestorOf(focus) && old.index.isValid() && !isRowHidden(old.index.row())) {
            Place(widget, old.index, visualRect(old.index), option);
            placed.append(old);
            placed_set.insert(widget);
            continue;
        }
        widget->hide();
    }
    placed_ = placed;
    placing_ = false;
}

}  // namespace zerlin
