#pragma once
#include <QWidget>

class QTimer;

#include "view/piano/piano_contract.h"

namespace zerlin {

class Document;
class ParamsArea;
class PianoPresenter;
class PianoState;
class PianoToolBar;
class PianoWidget;

/// The piano-roll screen: controller, piano view, tool bar and the parameter panels laid over
/// the bottom of the view. The editing window docks it and uses its tool bar as the dock's
/// title bar. Owns everything in it through Qt parentage; GUI thread only.
class PianoArea final : public QWidget, public PianoContract::ViewInterface {
    Q_OBJECT
public:
    /// The tour's lyric step follows its own repaint; the lyric editor opens once that has settled.
    static constexpr int kGuideLyricDelayMs = 50;

    /// The piano roll of `document`'s work, which outlives it.
    explicit PianoArea(Document& document, QWidget* parent = nullptr);
    ~PianoArea() override;

    void InitViews() override;
    void InitConnections() override;
    void InitView() override {}
    void InitData() override {}

    /// Null before InitViews.
    PianoToolBar* GetToolBar() const { return tool_bar_; }
    PianoState* controller() const { return controller_; }
    PianoWidget* piano_widget() const { return piano_widget_; }
    ParamsArea* params_area() const { return params_area_; }
    /// Runs while the tour's lyric editor waits to open; null before InitConnections.
    const QTimer* guide_lyric_timer() const { return guide_lyric_timer_; }

    void SetScrollBarBottomMargin(int margin) override;
    void SwitchPattern(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern) override;
    void UpdatePattern(std::shared_ptr<SingPattern> pattern) override;
    void ExpandWorksDurationWhenNeed() override;
    void JumpPatternViewPort(int tick, double pitch) override;
    void TrackSoloChanged(std::shared_ptr<Track> track) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Form;

    Document& document_;
    Form* form_;
    ParamsArea* params_area_ = nullptr;
    PianoState* controller_ = nullptr;
    PianoPresenter* presenter_ = nullptr;
    PianoWidget* piano_widget_ = nullptr;
    PianoToolBar* tool_bar_ = nullptr;
    QTimer* guide_lyric_timer_ = nullptr;
};

}  // namespace zerlin
