#pragma once
#include <QPointF>
#include <QWidget>

#include <memory>

#include "view/track/internal/singer_head_item_form.h"

class QDrag;
class QMenu;

namespace zerlin {

class Track;
class TrackState;
class VolumeSetWidget;

/// The header row of one track in the track header column: colour stripe, avatar, name, pan,
/// reverb (singing tracks), volume fader with meters, mute and solo. Every edit becomes an undo
/// command; takes singer drops and starts the track-reorder drag. Made by the header list for one
/// track for its whole life. GUI thread only.
class SingerHeadItem final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTrackIndexMime = "application/x-Zerlin-trackindex";
    static constexpr const char* kSingerMime = "application/x-Zerlin-Singer";

    /// Null for a track that is neither singing nor audio.
    static SingerHeadItem* Create(std::shared_ptr<Track> track, TrackState* state, QWidget* parent);
    SingerHeadItem(std::shared_ptr<Track> track, TrackState* state, QWidget* parent);

    /// The reorder drag of `row`'s track, not yet run: the track index as the payload, the row at
    /// half opacity as the pixmap, `hot_spot` in row coordinates.
    static QDrag* CreateReorderDrag(QWidget* row, int track_index, QPoint hot_spot);

    std::shared_ptr<Track> GetTrack() const { return track_; }
    /// 0 none, 1 replace singer, 2 insert below, 3 insert above.
    void SetDropHint(int hint);

    void Refresh();
    void UpdateSoloMute();
    void UpdateSelected();
    void UpdateColor();

    /// The colour grid's choice, for every selected track, as one undo step.
    void ApplyGridColor(const QString& color);
    /// The colour dialog: previews on every selected track, one undo step when accepted.
    void PickColorFromDialog();
    /// The context menu at the cursor; returned for its caller to inspect.
    QMenu* ShowContextMenu();

    const SingerHeadItemForm& form() const { return form_; }
    VolumeSetWidget* volume_fader() const { return volume_fader_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ToggleSolo();
    void ToggleMute();
    void PushSoloMute(bool old_solo, bool old_mute);
    void CommitName(const QString& text);
    void CommitPan(bool commit, double value, double start);
    void SwitchReverb(bool on);
    void PreviewReverb(float db);
    void CommitReverb(float db);
    void OpenPresetMenu(bool checked);
    void ChoosePreset(int index);
    void PushReverb(bool open, int type, float db);
    void ShowReverb();
    void SetHovered(bool hovered);
    void SetRecording(bool recording);
    /// Sets the colour on the selected tracks directly, announcing each; no command.
    void PreviewColors(const QList<std::pair<std::shared_ptr<Track>, QString>>& colors);
    int TrackIndex() const;

    SingerHeadItemForm form_;
    std::shared_ptr<Track> track_;
    TrackState* state_;
    VolumeSetWidget* volume_fader_ = nullptr;
    QPointF press_point_;
};

}  // namespace zerlin
