#pragma once
#include <QWidget>

#include <memory>

#include "view/track/track_contract.h"

class QHBoxLayout;

namespace zerlin {

class Document;
class TrackPresenter;
class TrackSingerWidget;
class TrackState;
class TrackWidget;

/// The editing window's central widget: the arrangement's state, its graphics view and the
/// relays of the arrangement's module service. GUI thread only.
class TrackArea final : public QWidget, public TrackContract::ViewInterface {
    Q_OBJECT
public:
    /// The arrangement of `document`'s work, which outlives it.
    explicit TrackArea(Document& document, QWidget* parent = nullptr);
    ~TrackArea() override;

    void InitView() override;
    void InitData() override;
    void SyncAllTrackToScene() override;
    void AddNewSingTrack(bool rap, QString singerId) override;
    void AddNewAudioTrack() override;
    void SelectPatternItem(std::shared_ptr<SingPattern> pattern) override;
    void SoloChanged(std::shared_ptr<Track> track) override;

    TrackState* GetState() const { return state_; }
    TrackWidget* GetView() const { return view_; }
    /// The song-lane switch of the header column in the coordinates of the area's parent (the
    /// area's own without a parent); empty before InitView.
    QRect GetControlAreaBtnRect() const;

    /// Notes of the demonstration added by the material-library guide.
    static constexpr int kGuideNoteTicks = 240;
    static constexpr int kGuideNoteKey = 60;

private:
    void MaterialImport(const QString& path, const QString& type, const QString& title, float bpm);
    void MaterialGuide(bool start);
    void SyncTrack(std::shared_ptr<Track> track);

    QHBoxLayout* layout_ = nullptr;
    std::unique_ptr<TrackPresenter> presenter_;
    Document& document_;
    TrackState* state_ = nullptr;
    TrackWidget* view_ = nullptr;
    TrackSingerWidget* header_column_ = nullptr;
    std::shared_ptr<Track> guide_track_;
};

}  // namespace zerlin
