/*
 * Gives pop-up menus one of four fixed looks. The constructor picks a style sheet by number, makes
 * the window frameless and translucent so that the rounded corners of the sheet can show, and
 * settles whether closing deletes the menu. The event filter works apart from this and matters
 * just for actions on which the menu has been installed as a filter.
 */
#include "view/widget/zl_menu.h"

#include "view/theme/palette.h"

#include <QAction>
#include <QEvent>

namespace zerlin {

// The THEME_ names must expand to plain string literals, because the pieces are joined at compile
// time inside QStringLiteral. A selected item trades its margin for padding so that its text stays
// put while the highlight fills the row: 4 + 10 px on the left becomes 0 + 14. A disabled item
// under the pointer matches both selected rules, and the more specific one clears the highlight.
const QString kZLMenuStyle0 = QStringLiteral(
    "QMenu{font-size:13px;background-color:" THEME_PANEL ";border:none;border-radius:4px;}"
    "QMenu::item{color:white;background-color:transparent;margin-left:4px;margin-right:4px;"
    "padding:8px 6px 8px 10px;width:90px;}"
    "QMenu::item:disabled{color:grey;}"
    "QMenu::item:selected{background-color:" THEME_ACCENT ";margin:0px;padding:8px 10px 8px 14px;border-radius:0px;}"
    "QMenu::item:selected:disabled{background-color:transparent;}"
    "QMenu::item:checked{padding-left:4px;}"
    "QMenu::indicator:checked:selected{margin-left:12px;}"
    "QMenu::separator{height:1px;background:" THEME_BORDER ";margin:1px 0px;}");

const QString kZLMenuStyle1 = QStringLiteral(
    "QMenu{font-size:10px;background-color:" THEME_PANEL ";padding:4px 0px 4px 0px;"
    "border:1px solid " THEME_BORDER_WASH ";border-radius:4px;}"
    "QMenu::item{color:white;background-color:transparent;margin-right:18px;padding:4px 17px 4px 1px;"
    "width:40px;border:1px solid transparent;}"
    "QMenu::item:disabled{color:grey;}"
    "QMenu::item:selected{background-color:" THEME_ACCENT ";margin:0px;padding:4px 17px 4px 1px;border-radius:4px;}"
    "QMenu::item:selected:disabled{background-color:transparent;}"
    "QMenu::indicator{width:18px;height:18px;margin-left:2px;}"
    "QMenu::indicator:checked{image:url(:/img/singer/item_checked);}"
    "QMenu::indicator:unchecked{image:none;}"
    "QMenu::separator{height:1px;background:" THEME_MENU_SEPARATOR ";margin:4px;}");

const QString kZLMenuStyle2 = QStringLiteral(
    "QMenu{font-size:10px;background-color:" THEME_PANEL ";padding:4px 0px 4px 0px;"
    "border:1px solid " THEME_BORDER_WASH ";border-radius:4px;}"
    "QMenu::item{color:white;background-color:transparent;padding:5px 56px 5px 14px;width:30px;height:12px;"
    "border:1px solid transparent;}"
    "QMenu::item:disabled{color:grey;}"
    "QMenu::item:selected{background-color:" THEME_MENU_SELECTED ";margin:0px;padding:5px 56px 5px 14px;border-radius:4px;}"
    "QMenu::item:selected:disabled{background-color:transparent;}");

// Differs from kZLMenuStyle1 only in the item's side padding and width: 13 + 36 + 13 px here
// against 1 + 40 + 17 there. A change to the shared rules has to be made in both.
const QString kZLMenuStyle3 = QStringLiteral(
    "QMenu{font-size:10px;background-color:" THEME_PANEL ";padding:4px 0px 4px 0px;"
    "border:1px solid " THEME_BORDER_WASH ";border-radius:4px;}"
    "QMenu::item{color:white;background-color:transparent;margin-right:18px;padding:4px 13px 4px 13px;"
    "width:36px;border:1px solid transparent;}"
    "QMenu::item:disabled{color:grey;}"
    "QMenu::item:selected{background-color:" THEME_ACCENT ";margin:0px;padding:4px 13px 4px 13px;border-radius:4px;}"
    "QMenu::item:selected:disabled{background-color:transparent;}"
    "QMenu::indicator{width:18px;height:18px;margin-left:2px;}"
    "QMenu::indicator:checked{image:url(:/img/singer/item_checked);}"
    "QMenu::indicator:unchecked{image:none;}"
    "QMenu::separator{height:1px;background:" THEME_MENU_SEPARATOR ";margin:4px;}");

const QString& ZLMenu::StyleSheetOf(int style) {
    switch (style) {
        case 1:
            return kZLMenuStyle1;
        case 2:
            return kZLMenuStyle2;
        case 3:
            return kZLMenuStyle3;
        default:
            return kZLMenuStyle0;
    }
}

ZLMenu::ZLMenu(QWidget* parent, int style, Lifetime lifetime) : QMenu(parent) {
    // The new flags are added to the present ones, since replacing them would drop the pop-up type
    // that QMenu sets.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // A menu made for one opening must not pile up under a long-lived parent.
    if (parent == nullptr || lifetime == Lifetime::kOneOpening) {
        // Without a parent nobody else would delete the menu, so kKept has no effect there. Such a
        // menu must be created with new, and pointers to it must not be used after it closes.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    setStyleSheet(StyleSheetOf(style));
}

// Swallows the shortcut event of a filtered action, so pressing its keys does not trigger it,
// while choosing it in the menu still does. Other events take QMenu's normal path.
bool ZLMenu::eventFilter(QObject* object, QEvent* event) {
    if (qobject_cast<QAction*>(object) != nullptr && event->type() == QEvent::Shortcut) {
        return true;
    }
    return QMenu::eventFilter(object, event);
}

}  // namespace zerlin
