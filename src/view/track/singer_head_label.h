#pragma once
#include <QLabel>
#include <QString>

#include <memory>

namespace zerlin {

class Track;

/// A track header row's 32 x 32 avatar ("item_head_"): the singer's picture (or the audio-track
/// picture) on the row's fill; during drags a ring in the track colour with a two-line hint
/// instead. Made by the row; GUI thread only.
class SingerHeadLabel final : public QLabel {
    Q_OBJECT
public:
    enum DropHint { kNoHint = 0, kReplaceSinger = 1, kInsertBelow = 2, kInsertAbove = 3 };

    explicit SingerHeadLabel(QWidget* parent = nullptr);

    /// Stores the track and loads its picture.
    void SetTrack(std::shared_ptr<Track> track);
    void SetDropHint(int hint);
    int drop_hint() const { return drop_hint_; }
    void SetSelected(bool selected);
    void SetRecording(bool recording);
    void SetHovered(bool hovered);
    void SetColor(const QString& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadPicture();
    void RefreshAvatar(const QString& singer_id);

    std::shared_ptr<Track> track_;
    int drop_hint_ = kNoHint;
    bool selected_ = false;
    bool recording_ = false;
    bool hovered_ = false;
    QString color_;
};

}  // namespace zerlin
