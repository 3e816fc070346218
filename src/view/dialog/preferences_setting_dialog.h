#pragma once
#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zerlin {

/// What the preferences need of the audio engine. Engine() reaches the running engine; tests
/// give their own lists.
struct AudioDeviceAccess {
    std::function<std::vector<std::string>()> output_device_names;
    std::function<std::string()> current_output_device;
    std::function<std::vector<std::string>()> midi_input_names;
    std::function<void(int)> set_midi_input;
    std::function<void(const QString&)> set_output_device;

    static AudioDeviceAccess Engine();
};

/// The preferences window: defaults for new works (tempo, time signature, key), the synthesis
/// format and two switches, stored in group "preferences" on Apply; the audio output device and
/// the MIDI input go to the engine on Apply and are not stored. Deletes itself when closed.
/// GUI thread only.
class PreferencesSettingDialog final : public QDialog {
    Q_OBJECT
public:
    PreferencesSettingDialog(QWidget* parent, bool deviceTab);
    PreferencesSettingDialog(QWidget* parent, bool deviceTab, AudioDeviceAccess devices);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowBeatMenu();
    void ShowToneMenu();
    void ShowAudioFmtMenu();
    void ShowOutputDeviceMenu();
    void ShowMIDIMenu();

public slots:
    void onDeviceChange(QAction* action);
    void onMIDIChange(QAction* action);
    void saveChanges();
    void onCancel();

private:
    void BuildForm();
    void Load(bool deviceTab);
    void FixBpm();
    /// Reads "n/d" from the text, corrects it and shows it.
    void ParseBeat(const QString& text);
    void RefreshBeatText();

    AudioDeviceAccess devices_;
    double bpm_ = 120.0;
    int beat_x_ = 4;
    int beat_y_ = 4;
    QString output_device_;
    QString midi_input_;
    int midi_index_ = 0;
    QString tone_;
    QString audio_fmt_;

    QTabWidget* tab_widget_ = nullptr;
    QLineEdit* bpm_line_edit_ = nullptr;
    QLineEdit* beat_line_edit_ = nullptr;
    QWidget* beat_layout_ = nullptr;
    QWidget* tone_layout_ = nullptr;
    QLabel* tone_text_label_ = nullptr;
    QWidget* audio_fmt_layout_ = nullptr;
    QLabel* audio_fmt_label_ = nullptr;
    QCheckBox* auto_breath_cb_ = nullptr;
    QCheckBox* play_restore_ = nullptr;
    QCheckBox* background_render_cb_ = nullptr;
    QWidget* out_dev_layout_ = nullptr;
    QLabel* out_dev_text_label_ = nullptr;
    QWidget* out_dev_layout_2_ = nullptr;
    QLabel* out_dev_text_label_2_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
};

}  // namespace zerlin
