/*
 * Adds one entry per name in kReverbPresetNames and emits the picked entry's index, which the
 * action carries as its data; the order of that table therefore decides which number a name stands
 * for.
 */
#include "view/widget/menu_set_reverb.h"

#include <QAction>

#include "common/app_constants.h"
#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"

namespace zerlin {

MenuSetReverb::MenuSetReverb(int current, QWidget* parent) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(11, QStringLiteral(THEME_ACCENT)), 86);
    for (int index = 0; index < static_cast<int>(kReverbPresetNames.size()); ++index) {
        QAction* action = AddChoice(this, QString::fromUtf8(kReverbPresetNames[index]), index, index == current);
        connect(action, &QAction::triggered, this, [this, action] { emit SelectReverbType(action->data().toInt()); });
    }
}

}  // namespace zerlin
