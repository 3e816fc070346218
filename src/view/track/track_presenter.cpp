/*
 * Routes signals from the works centre and the track module service to the arrangement's view
 * interface, holding no data beyond the view pointer. InitSn makes the connections, so nothing
 * arrives until it has run; each handler then calls straight into the view. The presenter is the
 * context object of the connections, so Qt drops them when it is destroyed.
 */
#include "view/track/track_presenter.h"

#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "works/bean/work.h"

namespace zerlin {

// Must run once per presenter: a second call would connect again, and one menu click would then
// add two tracks.
void TrackPresenter::InitSn() {
    connect(UserWorkCenter::GetInstance(), &UserWorkCenter::SnOpenWorkSuccessByWorkCenter, this,
            [this](int, std::shared_ptr<Work>, bool) {
                ZL_LOG_DEBUG("LOG_CAT_CREATE") << "open works success sync tracks";
                view_->SyncAllTrackToScene();
                // Announced after the rebuild, so listeners find the scene already showing the new
                // work.
                emit AudioControl::GetInstance()->StateChanged();
            });
    TrackModuleService* service = TrackModuleService::GetInstance();
    connect(service, qOverload<bool, QString>(&TrackModuleService::SnCreateNewSingerTrackByMenu), this,
            [this](bool rap, const QString& singer_id) {
                ZL_LOG_DEBUG("LOG_CAT_CREATE") << "create new singer track by click menu";
                view_->AddNewSingTrack(rap, singer_id);
            });
    connect(service, qOverload<bool>(&TrackModuleService::SnCreateNewSingerTrackByMenu), this, [this](bool rap) {
        ZL_LOG_DEBUG("LOG_CAT_CREATE") << "create new singer track by click menu";
        view_->AddNewSingTrack(rap, QString());
    });
    connect(service, &TrackModuleService::SnCreateNewAudioTrackByMenu, this, [this] {
        ZL_LOG_DEBUG("LOG_CAT_CREATE") << "create new audio track by click menu";
        view_->AddNewAudioTrack();
    });
    connect(service, &TrackModuleService::SnSwitchPatternSelectedByPianoUndoCmd, this,
            [this](std::shared_ptr<SingPattern> pattern) { view_->SelectPatternItem(std::move(pattern)); });
    connect(service, &TrackModuleService::SnPianoSoloChanged, this,
            [this](std::shared_ptr<Track> track) { view_->SoloChanged(std::move(track)); });
}

}  // namespace zerlin
