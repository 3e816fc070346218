#pragma once
#include <QRect>
#include <QWidget>

#include <memory>

#include "view/main/top_bar_contract.h"

namespace zerlin {

struct TopToolBarForm;
class TopBarPresenter;

/// The 48-px bar across the top of the editing window: dock switches, undo and redo, the transport,
/// the play position as time and as bar and beat, and the song fields. Reads the current work at
/// each operation and keeps no copy of it. Created by the main window; GUI thread only.
class TopToolBar : public QWidget, public TopBarContract::ViewInterface {
    Q_OBJECT
public:
    explicit TopToolBar(QWidget* parent = nullptr);
    ~TopToolBar() override;

    void InitView() override;
    /// Loop button from the work's loop switch.
    void InitData() override;

    void ForcePlay() override;
    void ForcePause() override;
    void RefreshVSTStatus(bool follow) override;

    /// Highlight rectangles of the beginner guide, in the bar's coordinates.
    QRect GetCenterGuideRect() const;
    QRect GetInfoGuideRect() const;
    QRect GetPlayGuideRect() const;

    /// Takes the focus from the position and song fields, which commits them.
    void ClearEditFocus();

    const TopToolBarForm& form() const { return *form_; }

public slots:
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRecordMidiClicked();
    void OnMidiRecordStatus(int status);
    void OnMidiControl(int code);
    void CommitTimeControl();
    void CommitBeatControl();
    /// `w`'s rectangle in the bar's coordinates, grown as the guide wants it.
    QRect GuideRect(const QWidget* w, int dx, int dy, int dw, int dh) const;

    std::unique_ptr<TopToolBarForm> form_;
    std::unique_ptr<TopBarPresenter> presenter_;
};

}  // namespace zerlin
