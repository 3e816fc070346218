/*
 * Offers two checkable entries for one stored setting, ticks the current one, and on a choice
 * saves it before emitting the signal, so receivers that read the setting already find the new
 * value.
 */
#include "view/widgets/menu_set_roll.h"

#include <QAction>

#include "models/model_provider.h"

namespace zerlin {

MenuSetRoll::MenuSetRoll(QWidget* parent) : QMenu(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    const int current = ModelProvider::GetInstance()->GetSettingInt("preferences", "preferences_roll_type", 0);
    // The position in this list is the stored value, so reordering the names would change the
    // meaning of saved settings. A stored value outside 0 and 1 leaves both entries unticked.
    const QStringList names{QStringLiteral("显示音名"), QStringLiteral("显示唱名")};
    for (int type = 0; type < names.size(); ++type) {
        QAction* action = addAction(names.at(type));
        action->setCheckable(true);
        action->setChecked(type == current);
        connect(action, &QAction::triggered, this, [this, type] {
            ModelProvider::GetInstance()->SetSetting("preferences", "preferences_roll_type", type);
            emit SetRollType(type);
        });
    }
}

}  // namespace zerlin
