#pragma once
#include <QMenu>

namespace zerlin {

/// The key column's popup: note names ("显示音名", 0) or scale degrees ("显示唱名", 1). The choice
/// is stored in "preferences_roll_type" and announced. GUI thread only.
class MenuSetRoll final : public QMenu {
    Q_OBJECT
public:
    explicit MenuSetRoll(QWidget* parent);

signals:
    void SetRollType(int type);
};

}  // namespace zerlin
