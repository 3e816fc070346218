/*
 * Relays the signals of the PianoModuleService singleton to the view behind
 * PianoContract::ViewInterface, keeping no state but the view pointer. Nothing reaches the view
 * until InitSn has run.
 */
#include "view/piano/piano_presenter.h"

#include "app/services/piano_module_service.h"

namespace zerlin {

PianoPresenter::PianoPresenter(PianoContract::ViewInterface* view, QObject* parent)
    : PresenterInterface(parent), view_(view) {}

// Run it once: a second call would connect the lambdas again, and the view would act twice on one
// signal. With the presenter as context object, Qt drops the connections when it is destroyed, so
// view_ has to stay valid until then.
void PianoPresenter::InitSn() {
    PianoModuleService* service = PianoModuleService::GetInstance();
    connect(service, &PianoModuleService::SetScrollBarBottomMargin, this,
            [this](int margin) { view_->SetScrollBarBottomMargin(margin); });
    connect(service, &PianoModuleService::SwitchPattern, this,
            [this](std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern) {
                view_->SwitchPattern(std::move(track), std::move(pattern));
            });
    connect(service, &PianoModuleService::UpdatePattern, this,
            [this](std::shared_ptr<SingPattern> pattern) { view_->UpdatePattern(std::move(pattern)); });
    connect(service, &PianoModuleService::ExpandWorksDurationWhenNeed, this,
            [this] { view_->ExpandWorksDurationWhenNeed(); });
    connect(service, &PianoModuleService::JumpPatternViewPort, this,
            [this](int tick, double pitch) { view_->JumpPatternViewPort(tick, pitch); });
    connect(service, &PianoModuleService::TrackSoloChanged, this,
            [this](std::shared_ptr<Track> track) { view_->TrackSoloChanged(std::move(track)); });
}

}  // namespace zerlin
