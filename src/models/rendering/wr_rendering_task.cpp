#include "models/rendering/wr_rendering_task.h"

#include <QVariant>

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <optional>
#include <shared_mutex>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/steps/fragment_audio.h"
#include "models/rendering/synthesis_connectivity.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The model's reader-writer lock, held shared for the delivery's read of the work.
template <typename W>
std::shared_lock<std::shared_mutex> LockWorkForDelivery(W* work) {
    if constexpr (requires { work->model_mutex(); }) {
        if (work != nullptr) {
            return std::shared_lock<std::shared_mutex>(work->model_mutex());
        }
    }
    return {};
}

}  // namespace

WRRenderingTask::WRRenderingTask(int task_type, std::shared_ptr<WRSharedState> state, WRFragmentPtr fragment)
    : task_type_(task_type),
      state_(std::move(state)),
      fragment_(std::move(fragment)),
      restarts_(state_->restarts.load()) {
    setAutoDelete(true);
}

WRRenderingTask::~WRRenderingTask() = default;

bool WRRenderingTask::IsStopped() const { return state_->interrupted.load() || state_->released.load(); }

bool WRRenderingTask::ReportFail(const WRFragmentPtr& fragment, const WRFailureRecord& failure) {
    if (failure.error_code == 0) {
        return true;
    }
    if (state_->restarts.load() != restarts_) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Fragment " << fragment->hash_id() << " 的失败属于已打断的一轮，不再上报";
        return false;
    }
    WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kInterrupt);
    request.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(*fragment));
    request.SetParam(WorkRenderingRequestEvent::kErrorCode, failure.error_code);
    if (failure.grpc_code != 0) {
        request.SetParam(WorkRenderingRequestEvent::kGrpcCode, failure.grpc_code);
    }
    request.SetParam(WorkRenderingRequestEvent::kSysErrorInfo, failure.error_text);
    if (failure.connection_lost) {
        request.SetParam(WorkRenderingRequestEvent::kConnectionLost, true);
        // Watched from now: the moment the service is connected again, the editor is told.
        state_->connectivity.Watch();
    }
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(request);
    return false;
}

template <typename Call>
bool WRRenderingTask::RunCall(WRStubKey stub_key, WRFailureRecord* failure, Call call) {
    if (IsStopped()) {
        return false;
    }
    {
        const WRCallRegistry::Scope calls(&state_->calls);
        // Copies taken now: a server change or a newer request may replace both while the call runs.
        call(state_->pipeline.synthesis, state_->request_id.Get(), state_->stubs.Get(stub_key));
    }
    // A call cut short by the release is no failure to report.
    if (state_->released.load()) {
        return false;
    }
    if (failure->grpc_code != 0) {
        const auto channel = state_->stubs.Channel(stub_key);
        const bool connected = !channel || channel->GetState(false) == GRPC_CHANNEL_READY;
        failure->connection_lost =
            IsConnectionFailure(failure->grpc_code, failure->error_text, connected, state_->calls.IsCancelled());
    }
    return ReportFail(fragment_, *failure);
}

bool WRRenderingTask::RequestMetadata(WRFailureRecord* failure) {
    // Rap metadata goes to the base endpoint too.
    const bool metadata_ok = RunCall(
        WRStubKey::kBaseMetadata, failure,
        [&](const WRSynthesisCalls& synthesis, const QString& id, WRStubMap::StubPtr stub) {
            if (fragment_->is_rap()) {
                synthesis.RequestRapMetaData(id, std::move(stub), fragment_, failure->error_code, failure->grpc_code,
                                             failure->error_text);
            } else {
                synthesis.RequestBaseMetaData(id, std::move(stub), fragment_, failure->error_code, failure->grpc_code,
                                              failure->error_text);
            }
        });
    if (!metadata_ok) {
        return false;
    }
    return RunCall(WRStubKey::kAdditionMetadata, failure,
                   [&](const WRSynthesisCalls& synthesis, const QString& id, WRStubMap::StubPtr stub) {
                       synthesis.RequestAdditionMetaData(id, std::move(stub), fragment_, failure->error_code,
                                                         failure->grpc_code, failure->error_text);
                   });
}

bool WRRenderingTask::RequestWave(WRFailureRecord* failure) {
    return RunCall(WRStubKey::kWave, failure,
                   [&](const WRSynthesisCalls& synthesis, const QString& id, WRStubMap::StubPtr stub) {
                       synthesis.RequestWaveData(id, std::move(stub), fragment_, failure->error_code,
                                                 failure->grpc_code, failure->error_text);
                   });
}

bool WRRenderingTask::Deliver(WRFailureRecord* failure, bool* type_done) {
    if (IsStopped()) {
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
    const std::shared_ptr<Work> work = state_->work();
    // Lock order: the model lock before the provider mutex.
    std::shared_lock<std::shared_mutex> model_lock = LockWorkForDelivery(work.get());
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        WRWaitingQueue& waiting = state_->waiting[task_type_];
        WRRunningSet& running = state_->running[task_type_];
        state_->pipeline.delivery.Delivery(task_type_, &state_->fragments, &waiting, &running, &state_->cache,
                                           fragment_, failure, work, std::move(decoded));
        *type_done = waiting.isEmpty() && running.isEmpty();
        if (failure->error_code == 0) {
            // Queued here, in the order the deliveries are decided: "idle" must not reach anyone
            // before the "done" of a task that delivered just ahead of this one.
            const bool singing = task_type_ == kWRSingingTask;
            WorkRenderingResponseEvent done(singing ? WorkRenderingResponseEvent::kSingingFragmentDone
                                                    : WorkRenderingResponseEvent::kParameterFragmentDone);
            done.SetPatternId(fragment_->pattern_id());
            done.SetFragment(fragment_->hash_id());
            state_->replies.Queue(std::move(done));
            if (*type_done) {
                WorkRenderingResponseEvent idle(singing ? WorkRenderingResponseEvent::kSingingIdle
                                                        : WorkRenderingResponseEvent::kParameterIdle);
                idle.SetPatternId(fragment_->pattern_id());
                state_->replies.Queue(std::move(idle));
            }
        }
    }
    if (model_lock.owns_lock()) {
        model_lock.unlock();
    }
    if (failure->error_code != 0) {
        state_->condition.notify_all();
        ReportFail(fragment_, *failure);
        return false;
    }
    OnDelivered();
    return true;
}

bool WRRenderingTask::Announce() {
    state_->condition.notify_all();
    state_->replies.Send([this] { return IsStopped(); });
    return !IsStopped();
}

}  // namespace zerlin
