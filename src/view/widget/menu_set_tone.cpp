/*
 * Builds the key popup: the text to check comes from the caller or else from the work's first
 * tone, and the picked text goes out through SetTone.
 */
#include "view/widget/menu_set_tone.h"

#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {

MenuSetTone::MenuSetTone(QWidget* parent, const QString& current, const Work* work) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(13, QStringLiteral(THEME_ACCENT)), 96);
    QString checked = current;
    if (checked.isEmpty()) {
        if (work && work->GetToneCount() > 0) {
            // Index 0 is read only once the count shows that it exists; otherwise the text stays
            // empty, which equals no entry, not even "-".
            checked = work->GetTone(0)->tone();
        }
    }
    // These strings are both the labels and the emitted values, so respelling one, say with b for
    // ♭, changes what receivers get.
    const QStringList keys{
        QStringLiteral("-"),      QStringLiteral("B大调"),  QStringLiteral("B♭大调"), QStringLiteral("A大调"),
        QStringLiteral("A♭大调"), QStringLiteral("G大调"),  QStringLiteral("F♯大调"), QStringLiteral("F大调"),
        QStringLiteral("E大调"),  QStringLiteral("E♭大调"), QStringLiteral("D大调"),  QStringLiteral("D♭大调"),
        QStringLiteral("C大调"),  QStringLiteral("B小调"),  QStringLiteral("B♭小调"), QStringLiteral("A小调"),
        QStringLiteral("A♭小调"), QStringLiteral("G小调"),  QStringLiteral("F♯小调"), QStringLiteral("F小调"),
        QStringLiteral("E小调"),  QStringLiteral("E♭小调"), QStringLiteral("D小调"),  QStringLiteral("D♭小调"),
        QStringLiteral("C小调")};
    AddTextChoices(this, keys, checked, [this](const QString& text) { emit SetTone(text); });
}

}  // namespace zerlin
