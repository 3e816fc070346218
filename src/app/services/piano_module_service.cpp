#include "app/services/piano_module_service.h"

#include "document/model_notice.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {

PianoModuleService::PianoModuleService(QObject* parent) : QObject(parent) {
    connect(ModelNotices::GetInstance(), &ModelNotices::Changed, this, [this](const ModelNotice& notice) {
        switch (notice.what) {
            case ModelNotice::What::kTrackSoloChanged: emit TrackSoloChanged(notice.track); break;
            default: break;
        }
    });
}

}  // namespace zerlin
