#include "view/main/top_bar_presenter.h"

#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// Copies the per-note values the service computed into the notes of the delivered pattern;
// null when the pattern is gone or is not a singing pattern.
std::shared_ptr<SingPattern> ApplyRenderedNoteValues(const Document& document, const WorkRenderingResponseEvent& event) {
    const auto work = document.work();
    if (!work) {
        return nullptr;
    }
    auto pattern = std::dynamic_pointer_cast<SingPattern>(work->FindPattern(event.pattern_id()));
    if (!pattern) {
        return nullptr;
    }
    // Writes notes that the rendering threads read under the shared lock.
    const DocumentLock lock = document.Lock();
    work->UpdateNoteConsonantLens(pattern);
    work->UpdateNoteRapPitches(pattern);
    return pattern;
}

}  // namespace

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
    // Once the failed stretches are known, playback that waited for them goes on without them.
    connect(RenderProgress::GetInstance(), &RenderProgress::SnRoundFailed, this, [this] { view_->CheckCanPlay(); });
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
        if (const auto pattern = ApplyRenderedNoteValues(document_, event)) {
            // What the transport reads to tell whether playback may go on here.
            pattern->MarkSegmentReady(static_cast<qint64>(event.fragment()));
        }
        view_->CheckCanPlay();
        break;
    case WorkRenderingResponseEvent::kParameterFragmentDone:
        ApplyRenderedNoteValues(document_, event);
        break;
    case WorkRenderingResponseEvent::kFailed:
        // Playback goes on over what failed (see the round-failed hook); an unreachable service
        // has a notice of its own that stays until it answers.
        if (!RenderProgress::GetInstance()->IsServiceUnreachable()) {
            view_->ShowToast(event.text, 3);
        }
        break;
    default:
        break;
    }
}

}  // namespace zerlin
