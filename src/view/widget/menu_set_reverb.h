#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

/// The reverb preset choice, by preset index 0 to 5. Deletes itself on close; GUI thread only.
class MenuSetReverb final : public QMenu {
    Q_OBJECT
public:
    MenuSetReverb(int current, QWidget* parent);

signals:
    void SelectReverbType(int type);
};

}  // namespace zerlin
