#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

class Work;

/// The snap-grid choice: "1/4" to "1/128", the given work's grid checked. Deletes itself on close; GUI thread only.
class MenuSetAdsorb final : public QMenu {
    Q_OBJECT
public:
    /// Checks the snap of `work`, if any.
    explicit MenuSetAdsorb(QWidget* parent, const Work* work);

signals:
    void SelectAdsorb(QString adsorb);
    /// Declared for its callers; this menu has no custom entry.
    void StartCustom();
};

}  // namespace zerlin
