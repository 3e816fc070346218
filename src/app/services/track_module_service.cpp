#include "app/services/track_module_service.h"

#include "document/model_notice.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

TrackModuleService::TrackModuleService(QObject* parent) : QObject(parent) {
    connect(ModelNotices::GetInstance(), &ModelNotices::Changed, this, [this](const ModelNotice& notice) {
        if (notice.what == ModelNotice::What::kPatternSpanChanged) {
            if (auto sing = std::dynamic_pointer_cast<SingPattern>(notice.pattern)) {
                emit SnPatternSpanChanged(sing);
            }
        }
    });
}

}  // namespace zerlin
