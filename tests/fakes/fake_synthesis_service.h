#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "synthesis_standin/synthesis_answers.h"
#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

/// Scriptable stand-in for the remote singing service. Answers are computed from the request
/// alone (phone timing from the syllables, pitch from the notes, flat energy curves, a short
/// sine WAV), so two equal requests get equal replies. gRPC calls it on its own server threads;
/// every public method is thread-safe.
class FakeSynthesisService final : public ZW::Singing::ZeriradizuSinging::Service {
public:
    enum class Method { kRapMetadata, kBaseMetadata, kAdditionMetadata, kWave };

    /// Changes an answer already built; false when the reply is not of the type it expects.
    using ReplyEdit = std::function<bool(google::protobuf::Message& reply)>;

    /// What one call does instead of (or before, or after) answering normally.
    struct Script {
        grpc::StatusCode code = grpc::StatusCode::OK;
        std::string message;
        std::chrono::milliseconds delay{0};   // waited before answering; a cancelled call stops waiting
        /// Run on the usual answer of an OK call; an edit of the wrong reply type fails the call
        /// with INTERNAL. Empty: the usual answer goes out.
        ReplyEdit edit;
        /// After the delay, resets the call's stream instead of answering, as a service that goes
        /// away under a call does: the caller sees CANCELLED it did not ask for.
        bool reset = false;
        /// After the delay, waits until ReleaseHeld() or until the call is cancelled: a call that
        /// ends while its test holds it can only have been cancelled by the caller (or its deadline).
        bool hold = false;
    };

    /// An edit of a reply of a known type, e.g. `EditReply<ZW::Singing::WaveReply>(...)`.
    template <typename Reply>
    static ReplyEdit EditReply(std::function<void(Reply&)> edit) {
        return [edit = std::move(edit)](google::protobuf::Message& reply) {
            auto* typed = dynamic_cast<Reply*>(&reply);
            if (typed == nullptr) {
                return false;
            }
            edit(*typed);
            return true;
        };
    }
    /// Replaces the whole answer with `body`.
    template <typename Reply>
    static ReplyEdit ReplaceReply(Reply body) {
        return EditReply<Reply>([body = std::move(body)](Reply& reply) { reply = body; });
    }
    /// A script that only edits the answer.
    static Script Editing(ReplyEdit edit) {
        Script script;
        script.edit = std::move(edit);
        return script;
    }

    struct RecordedCall {
        Method method;
        std::multimap<std::string, std::string> metadata;   // client headers as received
        std::string request;                                // the serialised request
    };

    static constexpr int kWaveSampleRate = 44100;

    /// Applies to every later call of the method until replaced.
    void SetScript(Method method, Script script);
    /// Applies to the next call of the method only; queued ones run before the standing script.
    void ScriptNext(Method method, Script script);
    void ClearScripts();

    int CallCount(Method method) const;
    std::vector<RecordedCall> Calls() const;
    /// Blocks until the method has been called `count` times or the timeout passes.
    bool WaitForCalls(Method method, int count, std::chrono::milliseconds timeout) const;
    /// Lets every held call answer, and every later one go through without holding.
    void ReleaseHeld();
    /// Calls of the method that ended because they were cancelled while delayed or held.
    int CancelledCount(Method method) const;
    /// Blocks until `count` calls of the method have ended while delayed or held (cancelled, or let
    /// go by ReleaseHeld) or the timeout passes.
    bool WaitForEnded(Method method, int count, std::chrono::milliseconds timeout) const;
    /// Calls of the method held and then let go by ReleaseHeld().
    int ReleasedCount(Method method) const;

    grpc::Status FetchRapMetadata(grpc::ServerContext* context, const ZW::Singing::RapMetadataRequest* request,
                                  ZW::Singing::RapMetadataReply* reply) override;
    grpc::Status FetchBaseMetadataInput(grpc::ServerContext* context,
                                        const ZW::Singing::SingingBaseMetadataRequest* request,
                                        ZW::Singing::MetadataReply* reply) override;
    grpc::Status FetchAdditionMetadata(grpc::ServerContext* context,
                                       const ZW::Singing::SingingAdditionMetadataRequest* request,
                                       ZW::Singing::MetadataReply* reply) override;
    grpc::Status FetchWave(grpc::ServerContext* context, const ZW::Singing::SingingRequest* request,
                           ZW::Singing::WaveReply* reply) override;

private:
    /// Records the call, picks its script into `script` and waits out its delay; a non-OK status is
    /// returned, OK lets the answer go on.
    grpc::Status Enter(Method method, grpc::ServerContext* context, const google::protobuf::Message& request,
                       Script& script);
    /// One call: Enter, then `answer` builds the usual reply, then the script's edit changes it.
    grpc::Status Serve(Method method, grpc::ServerContext* context, const google::protobuf::Message& request,
                       google::protobuf::Message& reply, const std::function<void()>& answer);

    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::map<Method, Script> standing_;
    std::map<Method, std::deque<Script>> queued_;
    std::vector<RecordedCall> calls_;
    bool held_released_ = false;
    mutable std::map<Method, int> cancelled_;
    mutable std::map<Method, int> released_;
};

/// Lets a service's held calls go once `guard` has passed, unless dismissed (or destroyed) first.
/// A caller that should have cancelled its held calls but did not then sees them answered, which
/// ReleasedCount() tells, instead of the test waiting for their deadline.
class HeldCallsWatchdog final {
public:
    HeldCallsWatchdog(FakeSynthesisService& service, std::chrono::milliseconds guard);
    ~HeldCallsWatchdog();
    HeldCallsWatchdog(const HeldCallsWatchdog&) = delete;
    HeldCallsWatchdog& operator=(const HeldCallsWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    std::thread thread_;
};

/// Runs a FakeSynthesisService in a gRPC server: always reachable through an in-process channel,
/// and with Transport::kLoopback also listening on 127.0.0.1 at a port chosen by the system.
class FakeSynthesisServer final {
public:
    enum class Transport { kInProcess, kLoopback };

    explicit FakeSynthesisServer(Transport transport = Transport::kInProcess);
    ~FakeSynthesisServer();
    FakeSynthesisServer(const FakeSynthesisServer&) = delete;
    FakeSynthesisServer& operator=(const FakeSynthesisServer&) = delete;

    /// False when the server could not start (for example no loopback port was free).
    bool is_running() const { return server_ != nullptr; }
    FakeSynthesisService& service() { return service_; }
    /// Null when the server is not running.
    std::shared_ptr<grpc::Channel> InProcessChannel();
    /// Null when the server is not running.
    std::unique_ptr<ZW::Singing::ZeriradizuSinging::Stub> NewInProcessStub();

    /// 0 when not listening.
    int port() const { return port_; }
    /// "127.0.0.1:<port>", the endpoint form the client's settings use.
    std::string address() const;

    /// Cancels calls still running (delayed ones included) and stops the server. Idempotent.
    void Shutdown();
    /// After Shutdown: serves again on the same loopback port, as a service coming back does.
    /// False when the port could not be taken again or the server never listened on one.
    bool Restart();

private:
    FakeSynthesisService service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

/// The fake's deterministic answers, exposed so tests can state what they expect.
namespace fake_synthesis = synthesis_answers;

}  // namespace zerlin
