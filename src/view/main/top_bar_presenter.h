#pragma once
#include "view/main/top_bar_contract.h"

namespace zerlin {

class WorkRenderingResponseEvent;

/// Turns the transport's and the rendering pipeline's events into the top bar's refreshes. Created
/// by the bar, without a parent, and deleted with it; GUI thread only.
class TopBarPresenter final : public TopBarContract::PresenterInterface {
    Q_OBJECT
public:
    explicit TopBarPresenter(TopBarContract::ViewInterface* view) : view_(view) {}

    void InitSn() override;
    void OnRenderingResponse(const WorkRenderingResponseEvent& event);

private:
    TopBarContract::ViewInterface* view_;
};

}  // namespace zerlin
