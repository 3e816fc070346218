#pragma once
#include <QString>
#include <QVariant>

class QAction;
class QMenu;

namespace zerlin {

/// The style sheet of the choice menus: font size in px and the colour of the selected item.
QString ChoiceMenuStyleSheet(int font_px, const QString& selected_color, const QString& extra_item_rules = {},
                             const QString& extra_selected_rules = {});
/// Deletes itself on close, frameless, translucent corners, the sheet and a fixed width (none when 0).
void SetUpChoiceMenu(QMenu* menu, const QString& style_sheet, int fixed_width);
/// Appends an entry carrying `data`; only the current entry is checkable, and it is checked.
QAction* AddChoice(QMenu* menu, const QString& text, const QVariant& data, bool current);

}  // namespace zerlin

#include <QStringList>
#include <functional>

namespace zerlin {

/// Appends one entry per text (data = the text), the one equal to `current` checked; a pick calls
/// `picked` with the text. True when an entry matched.
bool AddTextChoices(QMenu* menu, const QStringList& texts, const QString& current,
                    const std::function<void(const QString&)>& picked);

}  // namespace zerlin
