#pragma once
#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

/// The top tool bar's contract with its presenter. GUI thread only.
class TopBarContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// The play position into the time and bar/beat fields, then the song fields.
        virtual void RefreshTime() = 0;
        /// Position fields usable only while stopped; loop button from the work.
        virtual void RefreshPlayState() = 0;
        virtual void RefreshBpm() = 0;
        virtual void RefreshBeat() = 0;
        virtual void RefreshTone() = 0;
        /// Starts the engine once the audio under the position is rendered.
        virtual void CheckStartPlay() = 0;
        /// Holds or resumes the engine while playing as rendered audio comes and goes.
        virtual void CheckCanPlay() = 0;
        virtual void ForcePlay() = 0;
        virtual void ForcePause() = 0;
        /// Host-link state; `follow` also takes over the host's play state.
        virtual void RefreshVSTStatus(bool follow) = 0;
    };
    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
    };
};

}  // namespace zerlin
