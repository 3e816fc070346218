#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

/// The key choice ("-" and the 24 keys); an empty current text means the work's first key. Deletes itself on close; GUI thread only.
class MenuSetTone final : public QMenu {
    Q_OBJECT
public:
    MenuSetTone(QWidget* parent, const QString& current);

signals:
    void SetTone(QString tone);
};

}  // namespace zerlin
