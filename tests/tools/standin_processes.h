#pragma once
// The built stand-ins as their own processes, and requests no editor sends them: shared by the
// hostile-request test and the stand-in benchmark. POSIX only; one thread per process object.
#include <grpcpp/grpcpp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "synthesis_standin/phrase_request.h"
#include "synthesis_standin/synthesis_answers.h"
#include "zeriradizu_singing_v3.grpc.pb.h"

extern char** environ;

namespace standin_processes {

/// Bounds that only keep a broken stand-in from holding its caller for ever.
inline constexpr int kSafetyMs = 120000;

/// A call that gives up after kSafetyMs.
inline void SetSafetyDeadline(grpc::ClientContext& context) {
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kSafetyMs));
}

/// A built stand-in started with "--port 0"; its standard output read on request, its standard
/// error kept in a file. Killed when it goes out of scope still running.
class StandinProcess {
public:
    explicit StandinProcess(const std::string& program) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/standin-errors-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int errors = ::mkstemp(name.data());
        errors_path_ = name.data();
        int out[2] = {-1, -1};
        if (errors < 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {program, "--port", "0"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(errors);
        out_ = out[0];
    }
    ~StandinProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        std::remove(errors_path_.c_str());
    }
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    /// The first capture of `pattern` in the standard output once it appears; empty when the output
    /// ends first.
    std::string WaitFor(const std::string& pattern) {
        const std::regex expression(pattern);
        while (true) {
            std::smatch match;
            if (std::regex_search(output_, match, expression)) return match[1].str();
            pollfd wait{out_, POLLIN, 0};
            char buffer[4096];
            const ssize_t got = ::poll(&wait, 1, kSafetyMs) > 0 ? ::read(out_, buffer, sizeof(buffer)) : 0;
            if (got <= 0) return {};
            output_.append(buffer, static_cast<size_t>(got));
        }
    }
    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && !ended_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    /// CPU seconds the process has used so far.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        const std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        if (all.rfind(')') == std::string::npos) return 0;
        std::istringstream fields(all.substr(all.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) ticks += std::stol(field);   // utime and stime
        }
        return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    /// Sends SIGTERM and waits for the process to end; its wait status, or -1 when it did not end
    /// by itself (it is killed then).
    int Terminate() {
        ::kill(pid_, SIGTERM);
        auto ended = std::async(std::launch::async, [pid = pid_] {
            int status = 0;
            return ::waitpid(pid, &status, 0) == pid ? status : -1;
        });
        int status = -1;
        if (ended.wait_for(std::chrono::milliseconds(kSafetyMs)) == std::future_status::ready) {
            status = ended.get();
        } else {
            ::kill(pid_, SIGKILL);
            ended.get();
        }
        ended_ = true;
        return status;
    }
    /// What the process wrote to its standard error so far; a sanitizer report lands there.
    std::string Errors() const {
        std::ifstream file(errors_path_);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string output_;
    std::string errors_path_;
};

inline bool HasSanitizerReport(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos || errors.find("runtime error") != std::string::npos;
}

/// Waits until the process spends `seconds` of CPU time or `done` says the work ended; true for
/// the first: the work is under way.
inline bool BusyFor(const StandinProcess& process, double seconds, const std::function<bool()>& done) {
    const double before = process.CpuSeconds();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    while (process.CpuSeconds() < before + seconds) {
        if (done() || std::chrono::steady_clock::now() > give_up) return false;
    }
    return !done();
}

// ---------------------------------------------------------------------------------------------
// The synthesis stand-in over gRPC

using Stub = ZW::Singing::ZeriradizuSinging::Stub;

/// Notes of 0.4 s singing "yi shan jing …", as the editor sends them.
inline ZW::Singing::SingingRequest Phrase(int notes) {
    std::vector<zerlin::synthesis_standin::PhraseNote> phrase;
    for (int i = 0; i < notes; ++i) phrase.push_back({i % 3 == 0 ? "yi" : i % 3 == 1 ? "shan" : "jing", 60 + i % 5, 0.4});
    return zerlin::synthesis_standin::PhraseWaveRequest(zerlin::synthesis_standin::PhraseScore(phrase, 0.2), "orin");
}

/// The longest phrase the stand-in sings: 295 notes, just under two minutes.
inline ZW::Singing::SingingRequest LongestPhrase() { return Phrase(295); }

struct Answer {
    grpc::Status status;
    size_t bytes = 0;                // of the reply
    size_t expected_wav_bytes = 0;   // of the WAV of the request's frames, for a wave request
};

inline Answer SendWave(Stub& stub, const ZW::Singing::SingingRequest& request, grpc::ClientContext* context = nullptr) {
    grpc::ClientContext own;
    SetSafetyDeadline(own);
    ZW::Singing::WaveReply reply;
    Answer answer{stub.FetchWave(context != nullptr ? context : &own, request, &reply), reply.wavedata().size()};
    answer.expected_wav_bytes = 44 + 2 * static_cast<size_t>(zerlin::synthesis_answers::WaveSamplesBefore(
                                             request.singingparam().framecount(), 44100));
    return answer;
}

template <typename Request, typename Reply>
Answer SendMetadata(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Reply*), Stub& stub,
                    const Request& request) {
    grpc::ClientContext context;
    SetSafetyDeadline(context);
    Reply reply;
    const grpc::Status status = (stub.*method)(&context, request, &reply);
    return {status, reply.ByteSizeLong()};
}

struct HostileRequest {
    const char* name;
    std::function<Answer(Stub&)> send;
    bool refused;   // else sung: the WAV exactly as long as asked
};

inline std::vector<HostileRequest> HostileSynthesisRequests() {
    const auto edited = [](std::function<void(ZW::Singing::SingingRequest&)> edit) {
        return [edit](Stub& stub) {
            auto request = Phrase(6);
            edit(request);
            return SendWave(stub, request);
        };
    };
    const auto every_f0 = [edited](float value) {
        return edited([value](ZW::Singing::SingingRequest& r) {
            for (float& f : *r.mutable_singingparam()->mutable_orif0()) f = value;
        });
    };
    const auto base_with_note_at = [](float frame) {
        return [frame](Stub& stub) {
            ZW::Singing::SingingBaseMetadataRequest request;
            auto* fragment = request.mutable_scoretemplate()->add_fragments();
            for (const float at : {0.0F, frame}) {
                auto* syllable = fragment->add_syllables();
                syllable->add_notes()->set_startframeindex(at);
                syllable->mutable_notes(0)->set_pitch(60);
                for (const int id : {106, 17, 86}) syllable->add_phoneids(id);
            }
            return SendMetadata(&Stub::FetchBaseMetadataInput, stub, request);
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"f0 0", every_f0(0.0F), false},
        {"f0 1e-5", every_f0(1e-5F), false},
        {"f0 NaN", every_f0(nan), false},
        {"f0 1e9", every_f0(1e9F), false},
        {"NaN energy and breath", edited([nan](ZW::Singing::SingingRequest& r) {
             for (float& e : *r.mutable_singingparam()->mutable_energyvalue()) e = nan;
             for (float& b : *r.mutable_singingparam()->mutable_apvalue()) b = nan;
         }),
         false},
        {"frameCount 1e6", edited([](ZW::Singing::SingingRequest& r) { r.mutable_singingparam()->set_framecount(1000000); }), true},
        {"frameCount 1e9", edited([](ZW::Singing::SingingRequest& r) { r.mutable_singingparam()->set_framecount(1000000000); }), true},
        {"a note at frame 2e7",
         [](Stub& stub) {
             // A small wave request without curves: its length comes from its notes alone.
             ZW::Singing::SingingRequest request;
             request.set_fontname("orin");
             *request.mutable_scoretemplate() = Phrase(2).scoretemplate();
             auto* syllables = request.mutable_scoretemplate()->mutable_fragments(0)->mutable_syllables();
             syllables->Mutable(syllables->size() - 1)->mutable_notes(0)->set_startframeindex(2e7F);
             return SendWave(stub, request);
         },
         true},
        {"base metadata with a note at frame 1e9", base_with_note_at(1e9F), true},
        {"base metadata with a note at frame NaN", base_with_note_at(nan), true},
        {"addition metadata for 1e9 frames",
         [](Stub& stub) {
             ZW::Singing::SingingAdditionMetadataRequest request;
             *request.mutable_scoretemplate() = Phrase(2).scoretemplate();
             request.mutable_param()->set_framecount(1000000000);
             return SendMetadata(&Stub::FetchAdditionMetadata, stub, request);
         },
         true},
        {"rap metadata with a closing silence of 1e9 s",
         [](Stub& stub) {
             ZW::Singing::RapMetadataRequest request;
             auto* note = request.add_rapnotes();
             note->set_starttimeinsec(0.2F);
             note->set_endtimeinsec(0.6F);
             for (const int id : {106, 17, 86}) note->add_phoneids(id);
             request.set_tailsilleninsec(1e9F);
             return SendMetadata(&Stub::FetchRapMetadata, stub, request);
         },
         true},
        {"5000 syllables",
         [](Stub& stub) {
             // Only the score: its curves would pass gRPC's own limit on a request's size.
             ZW::Singing::SingingRequest request;
             const std::vector<zerlin::synthesis_standin::PhraseNote> notes(5000, {"yi", 60, 0.01});
             *request.mutable_scoretemplate() = zerlin::synthesis_standin::PhraseScore(notes, 0.2);
             return SendWave(stub, request);
         },
         true},
    };
}

// ---------------------------------------------------------------------------------------------
// The REST stand-in's HTTP parser over a raw connection

struct RawAnswer {
    std::string status_line;
    bool closed = false;   // the stand-in closed the connection after it
};

/// Sends the bytes on a fresh connection to 127.0.0.1:port and reads the status line of the answer;
/// for a refusal also waits until the stand-in closes the connection. What is not sent by then (a
/// refused request's rest) is dropped.
inline RawAnswer SendRaw(int port, const std::string& bytes, bool refusal) {
    RawAnswer answer;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (socket >= 0) ::close(socket);
        return answer;
    }
    ::fcntl(socket, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    std::string received;
    bool ended = false;
    while (!ended) {
        const bool have_line = received.find("\r\n") != std::string::npos;
        if (have_line && !refusal) break;
        pollfd wait{socket, static_cast<short>(POLLIN | (sent < bytes.size() ? POLLOUT : 0)), 0};
        if (::poll(&wait, 1, kSafetyMs) <= 0) break;
        if (wait.revents & POLLOUT) {
            const ssize_t put = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put > 0) sent += static_cast<size_t>(put);
            if (put < 0 && errno != EAGAIN) sent = bytes.size();   // the stand-in stopped reading
        }
        if (wait.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
            if (got > 0) {
                received.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EAGAIN) {
                ended = true;
            }
        }
    }
    ::close(socket);
    answer.status_line = received.substr(0, received.find("\r\n"));
    answer.closed = ended;
    return answer;
}

struct HostileHttpRequest {
    const char* name;
    std::string bytes;
    const char* status;   // the start of the answer's status line
};

inline std::string OrdinaryHttpRequest() { return "GET /no/such/path HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

inline std::vector<HostileHttpRequest> HostileHttpRequests() {
    std::string headers = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (headers.size() < 10 * 1024 * 1024) headers += "X-Filler: " + std::string(1000, 'a') + "\r\n";
    const auto post = [](const std::string& length) {
        return "POST /utils/wav2midi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\n\r\nabc";
    };
    return {
        // Once answered the same request thousands of times, then crashed.
        {"Content-Length -100", post("-100"), "HTTP/1.1 400"},
        {"Content-Length not a number", post("1e9"), "HTTP/1.1 400"},
        {"Content-Length over the limit", post("300000000"), "HTTP/1.1 413"},
        {"Content-Length of 30 digits", post(std::string(30, '9')), "HTTP/1.1 413"},
        {"Content-Length twice, not the same", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 2\r\n\r\nabc",
         "HTTP/1.1 400"},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 411"},
        // Once all kept: 565 MB for 512 MB of headers.
        {"10 MB of headers", headers, "HTTP/1.1 431"},
    };
}

}  // namespace standin_processes
