/*
 * Fills a popup menu with strings from the caller; a refill drops the old entries and their group
 * first, so SetItems can be called again on the same menu.
 */
#include "view/widget/menu_common.h"

#include <QAction>
#include <QActionGroup>

#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"

namespace zerlin {

MenuCommon::MenuCommon(int minimum_width, QWidget* parent) : QMenu(parent) {
    SetUpChoiceMenu(this,
                    ChoiceMenuStyleSheet(13, QStringLiteral(THEME_ACCENT), QStringLiteral("height:22px;"),
                                         QStringLiteral("padding-right:10px;")),
                    0);
    setMinimumWidth(minimum_width);
}

void MenuCommon::SetItems(const QStringList& items, int checked_index) {
    clear();
    // The group of an earlier fill goes with it; its actions were deleted by clear().
    for (QActionGroup* old : findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) {
        // The loop walks the list findChildren returned, not the menu's live child list, so
        // deleting a child here does not upset it.
        delete old;
    }
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        group->addAction(AddChoice(this, items.at(i), items.at(i), i == checked_index));
    }
}

}  // namespace zerlin
