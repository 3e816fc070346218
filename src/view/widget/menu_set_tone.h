#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

class Work;

/// The key choice ("-" and the 24 keys); an empty current text means the given work's first key. Deletes itself on close; GUI thread only.
class MenuSetTone final : public QMenu {
    Q_OBJECT
public:
    /// `current` is checked; when it is empty, what `work` (if any) has at its start.
    MenuSetTone(QWidget* parent, const QString& current, const Work* work);

signals:
    void SetTone(QString tone);
};

}  // namespace zerlin
