#pragma once
#include <memory>

#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

class SingPattern;
class SingTrack;
class Track;

/// The piano area's contract with its presenter. GUI thread only.
class PianoContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        virtual void InitViews() = 0;
        virtual void InitConnections() = 0;
        /// Keeps the piano view's horizontal scroll bar above a bottom band of `margin` pixels.
        virtual void SetScrollBarBottomMargin(int margin) = 0;
        /// Either may be null, which empties the roll.
        virtual void SwitchPattern(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern) = 0;
        virtual void UpdatePattern(std::shared_ptr<SingPattern> pattern) = 0;
        virtual void ExpandWorksDurationWhenNeed() = 0;
        /// Centres the absolute `tick` and the `pitch` in the viewport.
        virtual void JumpPatternViewPort(int tick, double pitch) = 0;
        virtual void TrackSoloChanged(std::shared_ptr<Track> track) = 0;
    };
    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
    };
};

}  // namespace zerlin
