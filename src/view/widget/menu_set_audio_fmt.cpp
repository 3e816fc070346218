/*
 * Builds a popup of three export formats; the lambda forwards the text it is given, so the strings
 * in the list are also the values that receivers of SetAudioFmt get.
 */
#include "view/widget/menu_set_audio_fmt.h"

#include "view/theme/palette.h"
#include "view/widget/internal/choice_menu.h"

namespace zerlin {

MenuSetAudioFmt::MenuSetAudioFmt(QWidget* parent, const QString& current) : QMenu(parent) {
    SetUpChoiceMenu(this, ChoiceMenuStyleSheet(13, QStringLiteral(THEME_ACCENT)), 96);
    const QStringList formats{QStringLiteral("WAV"), QStringLiteral("MP3"), QStringLiteral("OGG")};
    AddTextChoices(this, formats, current.isEmpty() ? QStringLiteral("WAV") : current,
                   [this](const QString& text) { emit SetAudioFmt(text); });
}

}  // namespace zerlin
