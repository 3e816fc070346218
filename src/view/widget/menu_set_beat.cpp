/*
 * Builds the time-signature popup: the text to check is settled first, then the presets are added,
 * and the custom entry comes last because its check mark depends on whether a preset matched.
 */
#include "view/widget/menu_set_beat.h"

#include <QAction>

#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"
#include "works/bean/beat.h"
#include "works/bean/work.h"

namespace zerlin {

MenuSetBeat::MenuSetBeat(QWidget* parent, const QString& current, const Work* work) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(13, QStringLiteral(THEME_ACCENT)), 80);
    QString checked = current;
    if (checked.isEmpty()) {
        if (work && work->GetBeatCount() > 0) {
            const auto beat = work->GetBeat(0);
            // A first beat of 6 over 8 gives "6/8", a preset; 5 over 8 gives "5/8", which is not
            // in the list, so the custom entry is checked.
            checked = QStringLiteral("%1/%2").arg(beat->numerator()).arg(beat->denominator());
        }
    }
    const QStringList presets{QStringLiteral("3/4"), QStringLiteral("4/4"), QStringLiteral("5/4"),
                              QStringLiteral("6/8"), QStringLiteral("7/8"), QStringLiteral("12/8")};
    const bool matched = AddTextChoices(this, presets, checked, [this](const QString& text) { emit SelectBeat(text); });
    const QString custom = tr("自定义");
    QAction* action = AddChoice(this, custom, custom, !matched);
    connect(action, &QAction::triggered, this, &MenuSetBeat::StartCustom);
}

}  // namespace zerlin
