#pragma once
#include <QMargins>
#include <QSize>
#include <QString>

#include <utility>
#include "view/theme/palette.h"

class QBoxLayout;
class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zerlin::dialog_look {

// The dark look shared by the standard question dialogs.
inline constexpr char kHeadStyle[] =
    "background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;border-top-right-radius:4px;";
inline constexpr char kBodyStyle[] =
    "background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;";
inline constexpr char kTitleStyle[] = "color:" THEME_TEXT ";font-size:12px;padding-right:26px;";
inline constexpr char kBodyTextStyle[] = "color:white;font-size:12px;";

/// A 60 x 22 button: "primary" is the red confirm button, otherwise the grey secondary one.
/// Never the dialog's default button.
QPushButton* MakeButton(const QString& text, const QString& object_name, bool primary,
                        QWidget* parent);

/// Sets the object name the dialog forms and their tests find widgets by; returns `object`.
template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

/// Adds "取消" ("cancel_bt") and "确认" ("post_bt") of `button_size`, never auto-default, to the
/// end of `buttons`, the layout of `row`; returns them in that order.
std::pair<QPushButton*, QPushButton*> AddCancelPostButtons(QBoxLayout* buttons, QWidget* row, QSize button_size);

/// The frame of the MIDI and accompaniment dialogs: a 30-px centred title ("label") over the
/// styled body ("widget") that takes the rest; returns the body's column ("verticalLayout_2",
/// no spacing, `body_margins`). The body widget is the column's parentWidget().
QVBoxLayout* AddTitleAndBody(QDialog* dialog, const QString& title, const QMargins& body_margins);

}  // namespace zerlin::dialog_look
