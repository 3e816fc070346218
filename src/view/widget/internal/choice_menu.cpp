/*
 * Helpers for building a pop-up menu of choices: one makes the style sheet, one prepares the menu
 * window, and the others append entries. Each entry carries its value as action data, and
 * AddTextChoices reads that data back when the entry is triggered.
 */
#include "view/widget/internal/choice_menu.h"

#include "view/theme/palette.h"

#include <QAction>
#include <QMenu>

namespace zerlin {

QString ChoiceMenuStyleSheet(int font_px, const QString& selected_color, const QString& extra_item_rules,
                             const QString& extra_selected_rules) {
    // The first arg fills %1; the three-argument call then fills %2 to %4 in a single pass, so a
    // percent sign inside the extra rules is not taken for a placeholder.
    return QStringLiteral(
               "QMenu{font-size:%1px;background-color:" THEME_PANEL ";border:none;border-radius:4px;}"
               "QMenu::item{color:white;background-color:transparent;padding-left:10px;padding-top:6px;"
               "padding-bottom:6px;%3}"
               "QMenu::item:selected{background-color:%2;padding-left:10px;padding-top:6px;padding-bottom:6px;"
               "border-radius:0px;%4}"
               "QMenu::indicator{width:18px;height:18px;margin-left:6px;}"
               "QMenu::indicator:checked{image:url(:/img/singer/item_checked);}"
               "QMenu::indicator:unchecked{image:none;}")
        .arg(font_px)
        .arg(selected_color, extra_item_rules, extra_selected_rules);
}

void SetUpChoiceMenu(QMenu* menu, const QString& style_sheet, int fixed_width) {
    // The menu must be created with new, and callers must not use it once it has closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint);
    // Without a translucent window the area outside the sheet's rounded corners would be painted
    // too.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(style_sheet);
    if (fixed_width > 0) {
        menu->setFixedWidth(fixed_width);
    }
}

QAction* AddChoice(QMenu* menu, const QString& text, const QVariant& data, bool current) {
    QAction* action = menu->addAction(text);
    if (current) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    action->setData(data);
    return action;
}

}  // namespace zerlin

namespace zerlin {

// With texts a and b and current b, the second entry is checked and the result is true; with
// current c nothing is checked and the result is false, as it is for an empty list.
bool AddTextChoices(QMenu* menu, const QStringList& texts, const QString& current,
                    const std::function<void(const QString&)>& picked) {
    bool matched = false;
    for (const QString& text : texts) {
        const bool is_current = text == current;
        matched = matched || is_current;
        QAction* action = AddChoice(menu, text, text, is_current);
        // The lambda holds a copy of picked, because the caller's function may be gone by the time
        // the user clicks.
        QObject::connect(action, &QAction::triggered, menu, [action, picked] { picked(action->data().toString()); });
    }
    return matched;
}

}  // namespace zerlin
