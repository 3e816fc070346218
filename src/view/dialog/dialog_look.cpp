#include "view/dialog/dialog_look.h"

#include <QPushButton>

namespace zerlin::dialog_look {

QPushButton* MakeButton(const QString& text, const QString& object_name, bool primary,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFixedSize(60, 22);
    button->setDefault(false);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("background-color:%1;color:white;font-size:10px;"
                                         "border-radius:4px;")
                              .arg(primary ? QStringLiteral("#FF3A3A") : QStringLiteral("#282C30")));
    return button;
}

}  // namespace zerlin::dialog_look
