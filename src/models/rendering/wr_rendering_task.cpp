#include "models/rendering/wr_rendering_task.h"

#include <QVariant>

#include <optional>
#include <shared_mutex>

#include "center/user_work_center.h"
#include "models/model_provider.h"
#include "models/rendering/plugins/cached/fragment_audio.h"
#include "models/rendering/plugins/delivery/wr_delivery_task_plugin.h"
#include "models/rendering/plugins/request/wr_request_addition_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_base_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_rap_meta_data_plugin.h"
#include "models/rendering/plugins/request/wr_request_wave_data_plugin.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The model's reader-writer lock, held shared for the delivery's read of the work.
template <typename W>
std::shared_lock<std::shared_mutex> LockModelShared(W* work) {
    if constexpr (requires { work->model_mutex(); }) {
        if (work != nullptr) {
            return std::shared_lock<std::shared_mutex>(work->model_mutex());
        }
    }
    return {};
}

}  // namespace

WRRenderingTask::WRRenderingTask(int task_type, std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment)
    : task_type_(task_type), state_(std::move(state)), fragment_(std::move(fragment)) {
    setAutoDelete(true);
}

WRRenderingTask::~WRRenderingTask() = default;

bool WRRenderingTask::IsStopped() const { return state_->interrupted.load() || state_->released.load(); }

bool WRRenderingTask::ReportFail(const WRFragmentPtr& fragment, const WRFailureRecord& failure) {
    if (failure.error_code == 0) {
        return true;
    }
    WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kInterrupt);
    request.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(*fragment));
    request.SetParam(WorkRenderingRequestEvent::kErrorCode, failure.error_code);
    if (failure.grpc_code != 0) {
        request.SetParam(WorkRenderingRequestEvent::kGrpcCode, failure.grpc_code);
    }
    request.SetParam(WorkRenderingRequestEvent::kSysErrorInfo, failure.error_text);
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(request);
    return false;
}

template <typename Plugin, typename Call>
bool WRRenderingTask::RunCall(const char* plugin_name, const char* stub_key, WRFailureRecord* failure, Call call) {
    Plugin* plugin = FindPlugin<Plugin>(state_->plugins, plugin_name);
    if (IsStopped() || plugin == nullptr) {
        return false;
    }
    {
        const WRCallRegistry::Scope calls(&state_->calls);
        // Copies taken now: a server change or a newer request may replace both while the call runs.
        call(*plugin, state_->request_id.Get(), state_->stubs.Get(stub_key));
    }
    // A call cut short by the release is no failure to report.
    if (state_->released.load()) {
        return false;
    }
    return ReportFail(fragment_, *failure);
}

bool WRRenderingTask::RequestMetadata(WRFailureRecord* failure) {
    const char* base_key = WRRequestBaseMetaDataPlugin::kName;
    const bool metadata_ok =
        fragment_->is_rap()
            ? RunCall<WRRequestRapMetaDataPlugin>(
                  WRRequestRapMetaDataPlugin::kName, base_key, failure,
                  [&](WRRequestRapMetaDataPlugin& plugin, const QString& id, WRStubMap::StubPtr stub) {
                      plugin.RequestRapMetaData(id, std::move(stub), fragment_, failure->error_code,
                                                failure->grpc_code, failure->error_text);
                  })
            : RunCall<WRRequestBaseMetaDataPlugin>(
                  base_key, base_key, failure,
                  [&](WRRequestBaseMetaDataPlugin& plugin, const QString& id, WRStubMap::StubPtr stub) {
                      plugin.RequestBaseMetaData(id, std::move(stub), fragment_, failure->error_code,
                                                 failure->grpc_code, failure->error_text);
                  });
    if (!metadata_ok) {
        return false;
    }
    const char* addition_key = WRRequestAdditionMetaDataPlugin::kName;
    return RunCall<WRRequestAdditionMetaDataPlugin>(
        addition_key, addition_key, failure,
        [&](WRRequestAdditionMetaDataPlugin& plugin, const QString& id, WRStubMap::StubPtr stub) {
            plugin.RequestAdditionMetaData(id, std::move(stub), fragment_, failure->error_code, failure->grpc_code,
                                           failure->error_text);
        });
}

bool WRRenderingTask::RequestWave(WRFailureRecord* failure) {
    const char* wave_key = WRRequestWaveDataPlugin::kName;
    return RunCall<WRRequestWaveDataPlugin>(
        wave_key, wave_key, failure, [&](WRRequestWaveDataPlugin& plugin, const QString& id, WRStubMap::StubPtr stub) {
            plugin.RequestWaveData(id, std::move(stub), fragment_, failure->error_code, failure->grpc_code,
                                   failure->error_text);
        });
}

bool WRRenderingTask::Deliver(WRFailureRecord* failure, bool* type_done) {
    auto* delivery = FindPlugin<WRDeliveryTaskPlugin>(state_->plugins, WRDeliveryTaskPlugin::kName);
    if (IsStopped() || delivery == nullptr) {
        return false;
    }
    // Decoding is most of a delivery's time: done before the locks, so an edit waiting for the
    // model lock on the GUI thread is not held up by it.
    std::optional<std::shared_ptr<audio::Fragment>> decoded;
    if (task_type_ == kWRSingingTask) {
        // A shallow copy taken under the mutex: the handler may drop a listed fragment's replies
        // meanwhile, and the replies themselves never change once stored.
        const FragmentFeature snapshot = [this] {
            std::lock_guard<std::mutex> lock(state_->mutex);
            return *fragment_;
        }();
        decoded = DecodeFragmentAudio(snapshot);
    }
    const std::shared_ptr<Work> work = UserWorkCenter::GetInstance()->GetCurrentWork();
    // Lock order: the model lock before the provider mutex.
    std::shared_lock<std::shared_mutex> model_lock = LockModelShared(work.get());
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        WRWaitingQueue& waiting = state_->waiting[task_type_];
        WRRunningSet& running = state_->running[task_type_];
        delivery->Delivery(task_type_, &state_->fragments, &waiting, &running, &state_->cache, fragment_, failure,
                           work, std::move(decoded));
        *type_done = waiting.isEmpty() && running.isEmpty();
    }
    if (model_lock.owns_lock()) {
        model_lock.unlock();
    }
    if (failure->error_code != 0) {
        state_->condition.notify_all();
        ReportFail(fragment_, *failure);
        return false;
    }
    return true;
}

bool WRRenderingTask::Announce(int done_reply, int idle_reply, bool type_done) {
    if (IsStopped()) {
        return false;
    }
    state_->condition.notify_all();
    ModelProvider* bus = ModelProvider::GetInstance();
    WorkRenderingResponseEvent done(done_reply);
    done.SetPatternId(fragment_->pattern_id());
    done.SetFragment(fragment_->hash_id());
    emit bus->SnRepRenderingByWorkRendering(done);
    if (type_done) {
        WorkRenderingResponseEvent idle(idle_reply);
        idle.SetPatternId(fragment_->pattern_id());
        emit bus->SnRepRenderingByWorkRendering(idle);
    }
    return true;
}

}  // namespace zerlin
