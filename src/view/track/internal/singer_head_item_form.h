#pragma once
#include <QString>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zerlin {

class FocusClearLineEdit;
class PanSetWidget;
class ReverbSetWidget;
class SingerHeadBg;
class SingerHeadLabel;

/// A track header row's widgets, by object name. Built on the row by Setup; the widgets belong to
/// the row, this object only points at them.
struct SingerHeadItemForm {
    void Setup(QWidget* row);
    /// The rows' button pictures by object name: set once on the column that holds the rows, so
    /// the sheet is parsed and its pictures loaded once instead of once per row.
    static QString SharedStyleSheet();

    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* item_container = nullptr;
    QWidget* item_color_ = nullptr;
    SingerHeadBg* item_bg = nullptr;
    SingerHeadLabel* item_head_ = nullptr;
    QWidget* widget_3 = nullptr;
    QWidget* widget_2 = nullptr;
    FocusClearLineEdit* title_edit = nullptr;
    QWidget* widget_8 = nullptr;
    PanSetWidget* pan_set = nullptr;
    QWidget* widget_4 = nullptr;
    QWidget* reverb_container = nullptr;
    QPushButton* reverb_switch = nullptr;
    ReverbSetWidget* reverb_edit = nullptr;
    QPushButton* reverb_menu = nullptr;
    QWidget* volume_edit = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QWidget* widget_5 = nullptr;
    QCheckBox* mute_btn = nullptr;
    QCheckBox* solo_btn = nullptr;
    QWidget* widget = nullptr;
};

}  // namespace zerlin
