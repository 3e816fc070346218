/*
 * Passes notices about the work on as undo hub signals, and passes history moves back as a notice.
 * Both connections are made at construction, so neither direction works before an instance exists.
 * kHistoryMoved has no case in the switch, so a move is not echoed as another signal.
 */
#include "app/services/undo_module_service.h"

#include "models/notices/model_notice.h"
#include "works/bean/track.h"

namespace zerlin {

UndoModuleService::UndoModuleService(QObject* parent) : QObject(parent) {
    connect(ModelNotices::GetInstance(), &ModelNotices::Changed, this, [this](const ModelNotice& notice) {
        switch (notice.what) {
            case ModelNotice::What::kWorkLoaded: emit ClearUndoStack(); break;
            case ModelNotice::What::kEditedOffHistory:
            case ModelNotice::What::kSettingsChanged: emit ChangedOutsideStack(); break;
            case ModelNotice::What::kTrackSingerChanged: emit TrackSingerChanged(notice.track); break;
            default: break;
        }
    });
    // Listeners below the screens (background rendering) hear the history move as a notice.
    connect(this, &UndoModuleService::OccursChanged, this, [](int index) {
        ModelNotices::Tell({ModelNotice::What::kHistoryMoved, nullptr, nullptr, nullptr, index});
    });
}

}  // namespace zerlin
