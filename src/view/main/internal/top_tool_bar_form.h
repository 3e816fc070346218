#pragma once

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

namespace zerlin {

/// The top tool bar's widgets, by object name. Built on the bar by Setup; the widgets belong to
/// the bar, this object only points at them.
struct TopToolBarForm {
    /// Builds the widgets on `bar`, then joins the bar's on_<object>_<signal> slots by name.
    void Setup(QWidget* bar);

    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* tool_container = nullptr;
    QWidget* tool_left_widget_ = nullptr;
    QCheckBox* singer_widget_switch_ = nullptr;
    QWidget* tool_center_wdiget_ = nullptr;
    QWidget* undo_container = nullptr;
    QPushButton* undo_btn_ = nullptr;
    QPushButton* redo_btn_ = nullptr;
    QWidget* play_container = nullptr;
    QPushButton* play_or_pause_btn_ = nullptr;
    QPushButton* stop_btn_ = nullptr;
    QPushButton* record_midi_btn_ = nullptr;
    QPushButton* loop_btn_ = nullptr;
    QWidget* info_container = nullptr;
    QWidget* time_show = nullptr;
    QWidget* widget_8 = nullptr;
    QTimeEdit* time_control_ = nullptr;
    QWidget* bar_container = nullptr;
    QWidget* widget_9 = nullptr;
    QTimeEdit* beat_control = nullptr;
    QWidget* bpm_container = nullptr;
    QPushButton* pushButton = nullptr;
    QLineEdit* bpm_edit = nullptr;
    QWidget* beat_container = nullptr;
    QPushButton* metronome_btn = nullptr;
    QLineEdit* beat_edit = nullptr;
    QWidget* widget = nullptr;
    QWidget* tone_container = nullptr;
    QLabel* tone_edit = nullptr;
    QWidget* widget_2 = nullptr;
    QWidget* tool_right_widget_ = nullptr;
    QWidget* widget_3 = nullptr;
    QWidget* mixer_level = nullptr;
    QPushButton* material_btn = nullptr;
    QCheckBox* export_btn_ = nullptr;
};

}  // namespace zerlin
