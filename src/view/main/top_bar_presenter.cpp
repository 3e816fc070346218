#include "view/main/top_bar_presenter.h"

#include "audio/audio_control.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

void TopBarPresenter::InitSn() {
    AudioControl* transport = AudioControl::GetInstance();
    connect(transport, &AudioControl::PosChanged, this, [this] {
        view_->RefreshTime();
        view_->CheckCanPlay();
    });
    connect(transport, &AudioControl::StateChanged, this, [this] {
        view_->RefreshPlayState();
        view_->RefreshTime();
    });
    connect(transport, &AudioControl::PlayStateChanged, this, [this](bool) {
        view_->RefreshPlayState();
        view_->RefreshTime();
    });
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
            &TopBarPresenter::OnRenderingResponse);
    connect(transport, &AudioControl::ForcePlay, this, [this] { view_->ForcePlay(); });
    connect(transport, &AudioControl::ForcePause, this, [this] { view_->ForcePause(); });
    connect(transport, &AudioControl::VSTStatusChanged, this, [this](bool follow) { view_->RefreshVSTStatus(follow); });
}

void TopBarPresenter::OnRenderingResponse(const WorkRenderingResponseEvent& event) {
    switch (event.type()) {
    case WorkRenderingResponseEvent::kHandled:
        view_->CheckStartPlay();
        break;
    case WorkRenderingResponseEvent::kSingingFragmentDone:
        view_->CheckCanPlay();
        break;
    case WorkRenderingResponseEvent::kFailed:
        view_->ForcePause();
        view_->ShowToast(event.text, 3);
        break;
    default:
        break;
    }
}

}  // namespace zerlin
