#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

class Work;

/// The time-signature choice: six presets and "自定义", checked when no preset is current. An empty
/// current text means the work's first time signature. Deletes itself on close; GUI thread only.
class MenuSetBeat final : public QMenu {
    Q_OBJECT
public:
    /// `current` is checked; when it is empty, what `work` (if any) has at its start.
    MenuSetBeat(QWidget* parent, const QString& current, const Work* work);

signals:
    void SelectBeat(QString beat);
    void StartCustom();
};

}  // namespace zerlin
