/*
 * Relays solo changes from one document at a time, moving to the next document when one is
 * announced.
 */
#include "app/services/piano_module_service.h"

#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"

namespace zerlin {

PianoModuleService::PianoModuleService(QObject* parent) : QObject(parent) {
    // Process-wide: it follows the works centre's document, also that of a centre made anew.
    connect(DocumentAnnouncer::GetInstance(), &DocumentAnnouncer::Announced, this, &PianoModuleService::Listen,
            Qt::DirectConnection);
    // An announcement made before the connection above is not repeated, so the current document is
    // picked up by hand.
    Listen(UserWorkCenter::GetInstance()->CurrentDocument());
}

PianoModuleService::PianoModuleService(Document& document, QObject* parent) : QObject(parent) { Listen(&document); }

void PianoModuleService::Listen(Document* document) {
    // Without this the previous document would go on being forwarded too. On the first call the
    // handle is empty and nothing happens.
    disconnect(listener_);
    listener_ = connect(document, &Document::Changed, this, [this](const ModelNotice& notice) {
        switch (notice.what) {
            case ModelNotice::What::kTrackSoloChanged: emit TrackSoloChanged(notice.track); break;
            default: break;
        }
    });
}

}  // namespace zerlin
