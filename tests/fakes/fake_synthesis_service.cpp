/*
 * Plays the singing synthesis service for tests over gRPC, with answers computed from the request
 * and scripts that delay, hold, fail or alter them. A call is first recorded and given its script
 * in Enter, waits there if told to, and only then does Serve build the reply and apply the
 * scripted edit. Server threads and the test share the recorded calls, scripts and counters under
 * one mutex, and one condition variable wakes the waiters on both sides. The server class runs the
 * service in process or on a loopback port, and the watchdog lets held calls go when a test takes
 * too long.
 */
#include "fakes/fake_synthesis_service.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>

namespace zerlin {

namespace {

void AnswerWave(const ZW::Singing::SingingRequest* request, ZW::Singing::WaveReply* reply) {
    const auto& param = request->singingparam();
    const bool use_param = request->isusingsingingparam() && param.framecount() > 0;
    const int frames = use_param ? param.framecount() : synthesis_answers::FrameCount(request->scoretemplate());
    std::vector<float> f0 = synthesis_answers::F0FromNotes(request->scoretemplate(), frames);
    // The sent pitch replaces the pitch derived from the notes frame by frame, up to the shorter
    // of the two. With 100 frames and 60 sent values, frames 0 to 59 follow the request and 60 to
    // 99 keep the notes' pitch.
    if (use_param) {
        for (int i = 0; i < frames && i < param.orif0_size(); ++i) {
            f0[static_cast<size_t>(i)] = param.orif0(i);
        }
    }
    reply->set_wavedata(synthesis_answers::MakeWav(f0, FakeSynthesisService::kWaveSampleRate));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void FakeSynthesisService::SetScript(Method method, Script script) {
    std::lock_guard lock(mutex_);
    standing_[method] = std::move(script);
}

// Queued scripts are used once each, in order, and go before the standing script for the same
// method.
void FakeSynthesisService::ScriptNext(Method method, Script script) {
    std::lock_guard lock(mutex_);
    queued_[method].push_back(std::move(script));
}

// Only the scripts go: recorded calls, the counts of ended calls and the release of held calls
// stay as they are.
void FakeSynthesisService::ClearScripts() {
    std::lock_guard lock(mutex_);
    standing_.clear();
    queued_.clear();
}

int FakeSynthesisService::CallCount(Method method) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [method](const RecordedCall& c) { return c.method == method; }));
}

std::vector<FakeSynthesisService::RecordedCall> FakeSynthesisService::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// The count covers all recorded calls of the method, not just those arriving during the wait. The
// result is false if the timeout passes first.
bool FakeSynthesisService::WaitForCalls(Method method, int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, timeout, [&] {
        return std::count_if(calls_.begin(), calls_.end(),
                             [method](const RecordedCall& c) { return c.method == method; }) >= count;
    });
}

void FakeSynthesisService::ReleaseHeld() {
    {
        std::lock_guard lock(mutex_);
        // The flag is not per call, and Enter only reads it: once it is up, a later held call
        // passes without waiting too.
        held_released_ = true;
    }
    called_.notify_all();
}

int FakeSynthesisService::CancelledCount(Method method) const {
    std::lock_guard lock(mutex_);
    const auto it = cancelled_.find(method);
    return it == cancelled_.end() ? 0 : it->second;
}

bool FakeSynthesisService::WaitForEnded(Method method, int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Ended means cancelled while waiting or let go from a hold. A call without a hold that simply
    // finishes is in neither count, so waiting for it here runs into the timeout.
    return called_.wait_for(lock, timeout, [&] { return cancelled_[method] + released_[method] >= count; });
}

int FakeSynthesisService::ReleasedCount(Method method) const {
    std::lock_guard lock(mutex_);
    const auto it = released_.find(method);
    return it == released_.end() ? 0 : it->second;
}

grpc::Status FakeSynthesisService::Enter(Method method, grpc::ServerContext* context,
                                         const google::protobuf::Message& request, Script& script) {
    RecordedCall call{method, {}, request.SerializeAsString()};
    for (const auto& [key, value] : context->client_metadata()) {
        // The metadata only refers to memory owned by the call's context, so keys and values are
        // copied into strings that outlive the call.
        call.metadata.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    }
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        // Recording the call and choosing its script happen under one lock, so with calls arriving
        // together the order of the records matches the order in which queued scripts are handed
        // out. With neither kind of script, the caller's default one stays.
        auto& queue = queued_[method];
        if (!queue.empty()) {
            script = std::move(queue.front());
            queue.pop_front();
        } else if (auto it = standing_.find(method); it != standing_.end()) {
            script = it->second;
        }
    }
    // Told before any delay or hold, so a test waiting for the call learns of it while it is still
    // pending.
    called_.notify_all();

    const auto cancelled = [&] {
        {
            std::lock_guard lock(mutex_);
            ++cancelled_[method];
        }
        called_.notify_all();
        return grpc::Status(grpc::StatusCode::CANCELLED, "cancelled while delayed");
    };
    // The synchronous server API has no cancel notice: the call looks at its context in short steps.
    const auto until = std::chrono::steady_clock::now() + script.delay;
    while (std::chrono::steady_clock::now() < until) {
        if (context->IsCancelled()) {
            return cancelled();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (script.hold) {
        std::unique_lock lock(mutex_);
        while (!held_released_) {
            if (context->IsCancelled()) {
                // The lambda locks the same mutex again, so keeping it locked here would deadlock.
                lock.unlock();
                return cancelled();
            }
            // A client's cancel does not signal the condition variable, hence the short timeout:
            // the loop has to come round to look at the context again.
            called_.wait_for(lock, std::chrono::milliseconds(2));
        }
        ++released_[method];
        lock.unlock();
        called_.notify_all();
    }
    // Reached only after the delay and the hold, so a script can combine them with a reset.
    if (script.reset) {
        context->TryCancel();
        return {grpc::StatusCode::CANCELLED, "stream reset"};
    }
    return {script.code, script.message};
}

grpc::Status FakeSynthesisService::Serve(Method method, grpc::ServerContext* context,
                                         const google::protobuf::Message& request, google::protobuf::Message& reply,
                                         const std::function<void()>& answer) {
    Script script;
    // Any status but OK ends the call here, so a scripted failure carries no computed answer and
    // its edit is not run.
    if (auto status = Enter(method, context, request, script); !status.ok()) {
        return status;
    }
    answer();
    // The edit runs after the answer, so it changes a complete reply. It returns false for a reply
    // type it was not written for, and the call then fails instead of passing unedited.
    if (script.edit && !script.edit(reply)) {
        return {grpc::StatusCode::INTERNAL, "scripted edit expects another reply type than " + reply.GetTypeName()};
    }
    return grpc::Status::OK;
}

grpc::Status FakeSynthesisService::FetchRapMetadata(grpc::ServerContext* context,
                                                    const ZW::Singing::RapMetadataRequest* request,
                                                    ZW::Singing::RapMetadataReply* reply) {
    return Serve(Method::kRapMetadata, context, *request, *reply, [&] { synthesis_answers::AnswerRap(request, reply); });
}

grpc::Status FakeSynthesisService::FetchBaseMetadataInput(grpc::ServerContext* context,
                                                          const ZW::Singing::SingingBaseMetadataRequest* request,
                                                          ZW::Singing::MetadataReply* reply) {
    return Serve(Method::kBaseMetadata, context, *request, *reply, [&] { synthesis_answers::AnswerBase(request, reply); });
}

grpc::Status FakeSynthesisService::FetchAdditionMetadata(grpc::ServerContext* context,
                                                         const ZW::Singing::SingingAdditionMetadataRequest* request,
                                                         ZW::Singing::MetadataReply* reply) {
    return Serve(Method::kAdditionMetadata, context, *request, *reply, [&] { synthesis_answers::AnswerAddition(request, reply); });
}

grpc::Status FakeSynthesisService::FetchWave(grpc::ServerContext* context, const ZW::Singing::SingingRequest* request,
                                             ZW::Singing::WaveReply* reply) {
    return Serve(Method::kWave, context, *request, *reply, [&] { AnswerWave(request, reply); });
}

// ---------------------------------------------------------------------------------------------
HeldCallsWatchdog::HeldCallsWatchdog(FakeSynthesisService& service, std::chrono::milliseconds guard)
    : thread_([this, &service, guard] {
          std::unique_lock lock(mutex_);
          // The predicate is checked before waiting, so a watchdog dismissed before its thread
          // gets here returns at once. Held calls are released only if the time runs out.
          if (!dismissed_.wait_for(lock, guard, [this] { return done_; })) {
              service.ReleaseHeld();
          }
      }) {}

// Joining makes sure the thread no longer uses the service when the destructor returns, so the
// watchdog must be destroyed before the service it refers to.
HeldCallsWatchdog::~HeldCallsWatchdog() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    dismissed_.notify_all();
    thread_.join();
}

// ---------------------------------------------------------------------------------------------
FakeSynthesisServer::FakeSynthesisServer(Transport transport) {
    grpc::ServerBuilder builder;
    if (transport == Transport::kLoopback) {
        // Port 0 lets the system pick a free port, which is written to port_ when the server
        // starts. Without loopback, port_ stays out of use and only in-process channels work.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    }
    builder.RegisterService(&service_);
    server_ = builder.BuildAndStart();
}

FakeSynthesisServer::~FakeSynthesisServer() { Shutdown(); }

std::shared_ptr<grpc::Channel> FakeSynthesisServer::InProcessChannel() {
    if (!server_) {
        return nullptr;
    }
    return server_->InProcessChannel(grpc::ChannelArguments());
}

std::unique_ptr<ZW::Singing::ZeriradizuSinging::Stub> FakeSynthesisServer::NewInProcessStub() {
    std::shared_ptr<grpc::Channel> channel = InProcessChannel();
    if (!channel) {
        return nullptr;
    }
    return ZW::Singing::ZeriradizuSinging::NewStub(channel);
}

// Brings a stopped loopback server back on its earlier port, so clients holding the address can
// reconnect. A running server counts as success, and one that never had a port cannot be
// restarted.
bool FakeSynthesisServer::Restart() {
    if (server_ || port_ == 0) {
        return server_ != nullptr;
    }
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort(address(), grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service_);
    server_ = builder.BuildAndStart();
    // A server on another port would be useless to those clients, so it is stopped again and the
    // result is false.
    if (server_ && port != port_) {
        Shutdown();
    }
    return server_ != nullptr;
}

std::string FakeSynthesisServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeSynthesisServer::Shutdown() {
    if (server_) {
        // The deadline cancels calls still waiting out a scripted delay.
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
        server_->Wait();
        // The empty pointer marks the server as stopped: a second Shutdown then does nothing, and
        // Restart knows it may build a new one.
        server_.reset();
    }
}

}  // namespace zerlin
