#pragma once
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

#include "view/main/top_bar_contract.h"

namespace zerlin {

struct TopToolBarForm;
class Document;
class TopBarPresenter;
class VolumeSetWidget;
class Work;

/// The 48-px bar across the top of the editing window: dock switches, undo and redo, the transport,
/// the play position as time and as bar and beat, and the song fields. Reads the current work at
/// each operation and keeps no copy of it. Created by the main window; GUI thread only.
class TopToolBar : public QWidget, public TopBarContract::ViewInterface {
    Q_OBJECT
public:
    /// The bar of `document`'s work, which outlives it.
    explicit TopToolBar(Document& document, QWidget* parent = nullptr);
    ~TopToolBar() override;

    void InitView() override;
    /// Loop button from the work's loop switch.
    void InitData() override;

    void ForcePlay() override;
    void ForcePause() override;
    void RefreshVSTStatus(bool follow) override;

    /// Highlight rectangles of the beginner guide, in the bar's coordinates.
    QRect GetPlayAreaRect() const;
    QRect GetSongInfoRect() const;
    QRect GetPlayButtonRect() const;

    /// Takes the focus from the position and song fields, which commits them.
    void ClearEditFocus();

    const TopToolBarForm& form() const { return *form_; }
    VolumeSetWidget* master_fader() const { return master_fader_; }

    /// Applies "n/d" to the work's first time signature: n clamped to 1..32, a denominator other
    /// than 1, 2, 4, 8, 16 becomes 4 with a toast; one undo step, none when nothing changes.
    void SetBeat(QString text);
    /// The two menus the song fields open on a left click.
    void ShowBeatMenu();
    void ShowToneMenu();
    /// One undo step setting the key in force at tick 0 of `work`; none when it is `key` already.
    void SetFirstTone(const std::shared_ptr<Work>& work, const QString& key);

    bool is_export_audio() const { return is_export_audio_; }
    const QString& ai_tag_path() const { return ai_tag_path_; }
    const QString& aigc_text() const { return aigc_text_; }

public slots:
    /// The export entries: both pause, interrupt rendering and fetch the AI-tag clip and the
    /// AIGC label before anything is written.
    void ExportAudio();
    void ExportMidi();
    void GetAiTagPath(QString path);
    void GetAiTagInfoSuccess(QString id, QString label);
    void GetAiTagInfoFail(QString error);
    /// Replies for audio exports (`export_audio` true) belong to the audio dialog and are ignored.
    void SlSubmitTagInfoSuccess(QString result, bool export_audio);
    void SlSubmitTagInfoFailByNet(QString error, bool export_audio);
    /// Writes `save_path`/`file_name`.mid with the label as the MIDI text.
    void ExportMidiFile(QString file_name, QString save_path);

    void CheckStartPlay() override;
    void CheckCanPlay() override;
    void RefreshTime() override;
    void RefreshBpm() override;
    void RefreshBeat() override;
    void RefreshTone() override;
    void RefreshPlayState() override;
    void SlUndoStateChanged(bool can_undo);
    void SlRedoStateChanged(bool can_redo);
    void on_singer_widget_switch__clicked();
    void on_singer_widget_switch__stateChanged(int state);
    void on_stop_btn__clicked();
    void on_play_or_pause_btn__clicked(bool checked);
    void ChangePlayStatus(bool play);
    void on_loop_btn__clicked(bool checked);
    void on_metronome_btn_clicked(bool checked);
    /// Meter of the master fader; levels of other engine nodes are ignored.
    void SlMasterLevels(int node, float left, float right);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRecordMidiClicked();
    void OnMidiRecordStatus(int status);
    void OnMidiControl(int code);
    void CommitTimeControl();
    void CommitBeatControl();
    /// The tempo field's text, clamped to 30..400, onto the first tempo point.
    void CommitBpm();
    /// `w`'s rectangle in the bar's coordinates, grown as the guide wants it.
    QRect GuideRect(const QWidget* w, int dx, int dy, int dw, int dh) const;

    std::unique_ptr<TopToolBarForm> form_;
    Document& document_;
    std::unique_ptr<TopBarPresenter> presenter_;
    VolumeSetWidget* master_fader_ = nullptr;
    int master_node_id_ = -1;
    bool is_export_audio_ = false;
    QString ai_tag_path_;
    QString aigc_text_;
};

}  // namespace zerlin
