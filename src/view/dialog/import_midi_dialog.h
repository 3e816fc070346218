#pragma once
#include <QDialog>
#include <QList>

#include <memory>

#include "view/dialog/item_import_midi.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace zerlin {

class ZLToolTiper;

/// Lets the user pick which tracks of a MIDI file to import, the kind of track that receives
/// them, the rap synthesis mode and whether tempo and lyrics come along. `kind`: 0 a singing
/// target (or no rap singers), 1 a rap target, 2 a new track of either kind. The rows carry the
/// per-track choice; ConfirmImport carries the rest. Deletes itself when closed. GUI thread only.
class ImportMidiDialog final : public QDialog {
    Q_OBJECT
public:
    ImportMidiDialog(int kind, QWidget* parent);

    /// One never-selectable list entry per row, in order.
    void SetMidiTracks(QList<std::shared_ptr<SimpleMidiTrack>> tracks);

    /// Unticks "同步导入曲速" for a work that already holds notes or clips (ticked for an empty
    /// one), whose tempo an import would otherwise change under them.
    void SetWorkHasContent(bool hasContent);

    bool is_sing_track() const { return is_sing_track_; }
    int rap_type() const { return rap_type_; }

signals:
    void ConfirmImport(bool importTempo, bool importLyrics, bool singingTrack, int rapType);

public slots:
    void onPost();
    void onCancel();
    void ShowRapTypeMenu();

private:
    void BuildForm();
    void ChooseSingTrack(bool sing);
    void UpdateRapType();
    void UpdateTempoTip();

    ZLToolTiper* tool_tip_15_ = nullptr;
    ZLToolTiper* tool_tip_11_ = nullptr;
    bool is_sing_track_ = true;
    int rap_type_ = 1;
    bool work_has_content_ = false;

    QFrame* content_layout_ = nullptr;
    QVBoxLayout* content_column_ = nullptr;
    QWidget* midi_type_container_ = nullptr;
    QRadioButton* cb2_1_bt_ = nullptr;
    QRadioButton* cb2_2_bt_ = nullptr;
    QWidget* rap_type_switch_2_ = nullptr;
    QLabel* tone_text_label_5_ = nullptr;
    QPushButton* tone_click_bt_5_ = nullptr;
    QLabel* label_15_ = nullptr;
    QListWidget* list_view_ = nullptr;
    QWidget* midi_type_switch_ = nullptr;
    QLabel* tone_text_label_3_ = nullptr;
    QPushButton* tone_click_bt_3_ = nullptr;
    QLabel* label_11_ = nullptr;
    QCheckBox* import_bpm_cb_ = nullptr;
    QLabel* import_bpm_tip_ = nullptr;
    QCheckBox* impot_lrc_cb_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
};

}  // namespace zerlin
