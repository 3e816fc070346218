#include "document/model_notice.h"

namespace zerlin {

ModelNotices::ModelNotices(QObject* parent) : QObject(parent) {
    // Listeners on other threads get the notice queued.
    qRegisterMetaType<ModelNotice>();
}

void ModelNotices::Tell(const ModelNotice& notice) {
    ModelNotices* notices = GetInstance();
    emit notices->Applying(notice);
    emit notices->Changed(notice);
}

}  // namespace zerlin
