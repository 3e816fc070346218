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

    ZLToolTiper* new_track_rap_mode_tip_ = nullptr;
    ZLToolTiper* rap_mode_tip_ = nullptr;
    bool is_sing_track_ = true;
    int rap_type_ = 1;
    bool work_has_content_ = false;

    QFrame* content_frame_ = nullptr;
    QVBoxLayout* content_column_ = nullptr;
    QWidget* new_track_kind_container_ = nullptr;
    QRadioButton* sing_track_radio_ = nullptr;
    QRadioButton* rap_track_radio_ = nullptr;
    QWidget* new_track_rap_mode_row_ = nullptr;
    QLabel* new_track_rap_mode_label_ = nullptr;
    QPushButton* new_track_rap_mode_button_ = nullptr;
    QLabel* new_track_rap_mode_help_ = nullptr;
    QListWidget* list_view_ = nullptr;
    QWidget* rap_mode_row_ = nullptr;
    QLabel* rap_mode_label_ = nullptr;
    QPushButton* rap_mode_button_ = nullptr;
    QLabel* rap_mode_help_ = nullptr;
    QCheckBox* import_tempo_box_ = nullptr;
    QLabel* import_tempo_tip_ = nullptr;
    QCheckBox* import_lyrics_box_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
};

}  // namespace zerlin
