#pragma once
#include <QString>
#include <QWidget>

class QMenu;

namespace zerlin {

/// The grid of track colours that the track header's context menu embeds: the palette's two
/// schemes of 15 colours, the current colour checked, and a "more colours" button. Deletes itself
/// on close; GUI thread only.
class CustomColorActionWidget final : public QWidget {
    Q_OBJECT
public:
    CustomColorActionWidget(const QString& current_color, QMenu* parent);

signals:
    void changeColor(QString color);
    void clickMore();
};

}  // namespace zerlin
