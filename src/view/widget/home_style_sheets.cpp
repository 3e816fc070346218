#include "view/widget/home_style_sheets.h"

namespace zerlin {

const QString ListWidgetStyleSheet = QStringLiteral(
    "QListWidget{border:none;background-color:#101216;border-radius:10px;outline:0px;}"
    "QListWidget::item:selected{background:transparent;opacity:200;}");

const QString ScrollBarStyleSheet = QStringLiteral(
    "QScrollBar:vertical{width:6px;background:#101216;margin:0px;}"
    "QScrollBar::handle:vertical{background:rgba(255,255,255,0.12);min-height:20px;border-radius:3px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(255,255,255,0.16);}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:20px;background:#101216;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:#101216;}");

const QString RadioButtonOnStyleSheet = QStringLiteral(
    "QRadioButton{color:#dbffffff;font-size:12px;padding-left:8px;padding-right:8px;padding-top:2px;"
    "padding-bottom:2px;border-radius:4px;background-color:#282C30;}"
    "QRadioButton::indicator{width:0px;height:0px;}");

const QString RadioButtonOffStyleSheet = QStringLiteral(
    "QRadioButton{color:#5Cffffff;font-size:12px;padding-left:8px;padding-right:8px;padding-top:2px;"
    "padding-bottom:2px;border-radius:4px;background-color:#00000000;}"
    "QRadioButton::indicator{width:0px;height:0px;}");

const QString RenameLineEditStyleSheet = QStringLiteral(
    "QLineEdit{border:none;border-radius:0px;padding:0px;background:transparent;color:#EAEAEA;"
    "font-size:10px;selection-background-color:#FF3A3A;selection-color:#FFFFFF;}");

}  // namespace zerlin
