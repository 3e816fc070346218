#pragma once
#include "view/main/top_bar_contract.h"

namespace zerlin {

class Document;
class WorkRenderingResponseEvent;

/// Turns the transport's and the rendering pipeline's events into the top bar's refreshes. Created
/// by the bar, without a parent, and deleted with it; GUI thread only.
class TopBarPresenter final : public TopBarContract::PresenterInterface {
    Q_OBJECT
public:
    /// Refreshes `view` and writes what the rendering computed into `document`'s work.
    TopBarPresenter(TopBarContract::ViewInterface* view, Document& document) : view_(view), document_(document) {}

    void InitSn() override;
    void OnRenderingResponse(const WorkRenderingResponseEvent& event);

private:
    TopBarContract::ViewInterface* view_;
    Document& document_;
};

}  // namespace zerlin
