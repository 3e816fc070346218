#pragma once
#include <QList>
#include <QWidget>

class QLabel;

namespace zerlin {

/// The column header shown as the first row of a material list. GUI thread only.
class ItemTabWidget final : public QWidget {
    Q_OBJECT
public:
    ItemTabWidget(bool accompaniment, QWidget* parent = nullptr);

    bool accompaniment() const { return accompaniment_; }
    /// The seven column labels, left to right.
    const QList<QLabel*>& labels() const { return labels_; }

private:
    bool accompaniment_;
    QList<QLabel*> labels_;
};

}  // namespace zerlin
