/*
 * Gives the empty form a default object name, a starting size and a window title.
 */
#include "view/main/right_tool_bar.h"

namespace zerlin {

RightToolBar::RightToolBar(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__RightToolBar"));
    }
    resize(400, 300);
    setWindowTitle(QStringLiteral("RightToolBar"));
}

}  // namespace zerlin
