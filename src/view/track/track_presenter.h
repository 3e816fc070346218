#pragma once
#include "view/track/track_contract.h"

namespace zerlin {

/// Turns works-centre and module-service events into calls on the arrangement area. Owned by the
/// area; GUI thread only.
class TrackPresenter final : public TrackContract::PresenterInterface {
    Q_OBJECT
public:
    explicit TrackPresenter(TrackContract::ViewInterface* view) : view_(view) {}

    void InitSn() override;

private:
    TrackContract::ViewInterface* view_;
};

}  // namespace zerlin
