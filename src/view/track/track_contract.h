#pragma once
#include <memory>

#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

class SingPattern;
class Track;

/// The arrangement area's contract with its presenter. GUI thread only.
class TrackContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// Rebuilds the scene for a newly opened work.
        virtual void SyncAllTrackToScene() = 0;
        virtual void AddNewSingTrack(bool rap, QString singerId) = 0;
        virtual void AddNewAudioTrack() = 0;
        virtual void SelectPatternItem(std::shared_ptr<SingPattern> pattern) = 0;
        virtual void SoloChanged(std::shared_ptr<Track> track) = 0;
    };
    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
    };
};

}  // namespace zerlin
