#pragma once
#include <QLayout>
#include <QList>

namespace zerlin {

/// Places its items on top of each other: with spacing s and n items, item i gets the layout's
/// rectangle moved by i·s and shrunk by s·(n − 1). With spacing 0 every item fills the same
/// rectangle and later items cover earlier ones.
class CardLayout final : public QLayout {
    Q_OBJECT
public:
    explicit CardLayout(QWidget* parent = nullptr);
    ~CardLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    /// The largest of `start` and the items' sizes, grown by one spacing per card.
    QSize StackedSize(QSize (QLayoutItem::*size_of)() const, QSize start) const;

    QList<QLayoutItem*> items_;
};

}  // namespace zerlin
