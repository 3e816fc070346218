#include "models/notices/model_notice.h"

namespace zerlin {

ModelNotices::ModelNotices(QObject* parent) : QObject(parent) {
    // Listeners on other threads get the notice queued.
    qRegisterMetaType<ModelNotice>();
}

void ModelNotices::Tell(const ModelNotice& notice) {
    emit GetInstance()->Changed(notice);
}

}  // namespace zerlin
