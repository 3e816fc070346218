/*
 * Defines the shared style sheets as constant strings, with their colours taken from the palette
 * macros. Those macros must expand to string literals, because the compiler joins them with the
 * text around them.
 */
#include "view/widget/home_style_sheets.h"

#include "view/theme/palette.h"

namespace zerlin {

// Selected items stay transparent and the outline has no width, so the list itself draws no
// selection or focus mark.
const QString ListWidgetStyleSheet = QStringLiteral(
    "QListWidget{border:none;background-color:" THEME_BASE ";border-radius:10px;outline:0px;}"
    "QListWidget::item:selected{background:transparent;opacity:200;}");

// The 3 px radius is half the 6 px width, which rounds the handle's ends; the minimum height keeps
// it large enough to grab in a long list.
const QString ScrollBarStyleSheet = QStringLiteral(
    "QScrollBar:vertical{width:6px;background:" THEME_BASE ";margin:0px;}"
    "QScrollBar::handle:vertical{background:" THEME_HOME_HANDLE ";min-height:20px;border-radius:3px;}"
    "QScrollBar::handle:vertical:hover{background:" THEME_HOME_HANDLE_HOVER ";}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:20px;background:" THEME_BASE ";}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:" THEME_BASE ";}");

const QString RadioButtonOnStyleSheet = QStringLiteral(
    "QRadioButton{color:" THEME_TEXT_SOFT ";font-size:12px;padding-left:8px;padding-right:8px;padding-top:2px;"
    "padding-bottom:2px;border-radius:4px;background-color:" THEME_BUTTON_SECONDARY ";}"
    "QRadioButton::indicator{width:0px;height:0px;}");

// Font size, padding and radius match the On sheet, so swapping the two changes colours only and
// the button keeps its size.
const QString RadioButtonOffStyleSheet = QStringLiteral(
    "QRadioButton{color:" THEME_TEXT_TAB_OFF ";font-size:12px;padding-left:8px;padding-right:8px;padding-top:2px;"
    "padding-bottom:2px;border-radius:4px;background-color:" THEME_TRANSPARENT ";}"
    "QRadioButton::indicator{width:0px;height:0px;}");

const QString RenameLineEditStyleSheet = QStringLiteral(
    "QLineEdit{border:none;border-radius:0px;padding:0px;background:transparent;color:" THEME_TEXT_LABEL ";"
    "font-size:10px;selection-background-color:" THEME_ACCENT ";selection-color:" THEME_TEXT ";}");

}  // namespace zerlin
