/*
 * Offers the two key label styles, with the stored one checked; the position in the name list is
 * the number that is saved and emitted, so reordering the names would change what a saved setting
 * means.
 */
#include "view/widget/menu_set_roll.h"

#include <QAction>

#include "models/model_provider.h"
#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"

namespace zerlin {

MenuSetRoll::MenuSetRoll(QWidget* parent) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(13, QStringLiteral(THEME_FOCUS)), 105);
    const int current = ModelProvider::GetInstance()->GetSettingInt("preferences", "preferences_roll_type", 0);
    const QStringList names{tr("显示音名"), tr("显示唱名")};
    for (int type = 0; type < names.size(); ++type) {
        QAction* action = AddChoice(this, names.at(type), names.at(type), type == current);
        connect(action, &QAction::triggered, this, [this, type] {
            // Stored before the signal, so a slot that reads the setting finds the new value.
            ModelProvider::GetInstance()->SetSetting("preferences", "preferences_roll_type", type);
            emit SetRollType(type);
        });
    }
}

}  // namespace zerlin
