#pragma once
#include <QList>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>

class QStyleOptionViewItem;

namespace zerlin {

/// A list whose entries are shown by widgets of their own (setItemWidget), for long lists of
/// heavy rows that are filtered by hiding entries. The stock view places and shows every row
/// widget on each layout pass; this one places only the rows inside the viewport and keeps the
/// others hidden, so a filter or a scroll costs a screenful of rows, not the whole list.
/// GUI thread only.
class ItemWidgetList : public QListWidget {
    Q_OBJECT
public:
    explicit ItemWidgetList(QWidget* parent = nullptr);

    /// The row widgets the last pass placed: those in view, and one holding the focus.
    QList<QWidget*> PlacedWidgets() const;

protected:
    void updateEditorGeometries() override;
    void showEvent(QShowEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;

private:
    struct Placed {
        QPersistentModelIndex index;
        QPointer<QWidget> widget;
    };

    void PlaceWidgets();
    void Place(QWidget* widget, const QModelIndex& index, const QRect& rect, QStyleOptionViewItem& option);

    QList<Placed> placed_;
    int seen_count_ = -1;
    bool full_pass_needed_ = true;
    bool placing_ = false;
    bool inserting_ = false;
};

}  // namespace zerlin
