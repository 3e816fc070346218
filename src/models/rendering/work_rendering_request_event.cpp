#include "models/rendering/work_rendering_request_event.h"

#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

namespace {

// Both events cross threads on the bus; registering them by name here (this file is always linked
// with the provider) lets name-based connections and look-ups find them before first use.
const int kRequestMetaTypeId = qRegisterMetaType<WorkRenderingRequestEvent>("zerlin::WorkRenderingRequestEvent");
const int kResponseMetaTypeId = qRegisterMetaType<WorkRenderingResponseEvent>("zerlin::WorkRenderingResponseEvent");

}  // namespace

void WorkRenderingRequestEvent::SetParam(const QString& key, const QVariant& value) { params_.insert(key, value); }

QString WorkRenderingRequestEvent::GetTypeName() const {
    switch (type_) {
    case kSinging:
        return QStringLiteral("歌声合成");
    case kParameters:
        return QStringLiteral("获取参数");
    case kSeek:
        return QStringLiteral("跳转进度");
    case kChangeServer:
        return QStringLiteral("更换Url");
    case kInterrupt:
        return QStringLiteral("打断任务");
    case kRelease:
        return QStringLiteral("释放资源");
    case kConnect:
        return QStringLiteral("连接服务");
    default:
        return QStringLiteral("无");
    }
}

}  // namespace zerlin
