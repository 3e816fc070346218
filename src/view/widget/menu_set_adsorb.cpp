/*
 * Builds the popup of six grid steps and passes the picked text on through SelectAdsorb.
 */
#include "view/widget/menu_set_adsorb.h"

#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"
#include "works/bean/work.h"

namespace zerlin {

MenuSetAdsorb::MenuSetAdsorb(QWidget* parent, const Work* work) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(13, QStringLiteral(THEME_ACCENT)), 80);
    QString current;
    if (work != nullptr) {
        // The grid is turned into an entry's text: 16 cells give "1/16". Without a work the text
        // stays empty, which equals none of the entries.
        current = QStringLiteral("1/%1").arg(work->piano_cells());
    }
    const QStringList entries{QStringLiteral("1/4"),  QStringLiteral("1/8"),  QStringLiteral("1/16"),
                              QStringLiteral("1/32"), QStringLiteral("1/64"), QStringLiteral("1/128")};
    AddTextChoices(this, entries, current, [this](const QString& text) { emit SelectAdsorb(text); });
}

}  // namespace zerlin
