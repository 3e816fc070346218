/*
 * Relays span changes of sung patterns from one document at a time, and changes over inside the
 * announcement of a new document because that connection is direct.
 */
#include "app/services/track_module_service.h"

#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

TrackModuleService::TrackModuleService(QObject* parent) : QObject(parent) {
    // Process-wide: it follows the works centre's document, also that of a centre made anew.
    connect(DocumentAnnouncer::GetInstance(), &DocumentAnnouncer::Announced, this, &TrackModuleService::Listen,
            Qt::DirectConnection);
    Listen(UserWorkCenter::GetInstance()->CurrentDocument());
}

TrackModuleService::TrackModuleService(Document& document, QObject* parent) : QObject(parent) { Listen(&document); }

void TrackModuleService::Listen(Document* document) {
    // Drops the old document before listener_ is overwritten, since the handle is what ends that
    // connection.
    disconnect(listener_);
    listener_ = connect(document, &Document::Changed, this, [this](const ModelNotice& notice) {
        if (notice.what == ModelNotice::What::kPatternSpanChanged) {
            // The cast gives null for another kind of pattern or for none, and such a notice is
            // not forwarded.
            if (auto sing = std::dynamic_pointer_cast<SingPattern>(notice.pattern)) {
                emit SnPatternSpanChanged(sing);
            }
        }
    });
}

}  // namespace zerlin
