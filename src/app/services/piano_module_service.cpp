#include "app/services/piano_module_service.h"

#include "models/notices/model_notice.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {

PianoModuleService::PianoModuleService(QObject* parent) : QObject(parent) {
    connect(ModelNotices::GetInstance(), &ModelNotices::Changed, this, [this](const ModelNotice& notice) {
        switch (notice.what) {
            case ModelNotice::What::kTrackSoloChanged: emit TrackSoloChanged(notice.track); break;
            // The piano roll lets go of the old work's pattern.
            case ModelNotice::What::kWorkLeaving: emit SwitchPattern(nullptr, nullptr); break;
            default: break;
        }
    });
}

}  // namespace zerlin
