// The singing service on this machine, for rendering without the remote service:
//   zerlin_synthesis_standin [--port N]          serve on 127.0.0.1 (port 5020 by default; 0: any free one)
//   zerlin_synthesis_standin --point-editor N    point this user's editor at 127.0.0.1:N and exit
#include <grpcpp/grpcpp.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "editor_setting/editor_setting.h"
#include "synthesis_standin/standin_service.h"
#include "synthesis_standin/syllable_bank.h"
#include "synthesis_standin/syllable_table.h"

namespace {

bool ParsePort(const std::string& text, int minimum, int* port) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) {
        return false;
    }
    *port = std::stoi(text);
    return *port >= minimum && *port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 5020;
    bool point_editor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc && ParsePort(argv[i + 1], 0, &port)) {
            point_editor = false;
            ++i;
        } else if (arg == "--point-editor" && i + 1 < argc && ParsePort(argv[i + 1], 1, &port)) {
            point_editor = true;
            ++i;
        } else {
            std::cerr << "usage: " << argv[0] << " [--port 0-65535 | --point-editor 1-65535]\n";
            return 2;
        }
    }
    if (point_editor) {
        int qt_argc = 1;
        return zerlin::standin::WriteEditorSettings(
                   qt_argc, argv, {{"app_setting/synthesis_endpoint", "127.0.0.1:" + std::to_string(port)}})
                   ? 0
                   : 1;
    }
    // SIGINT and SIGTERM are taken by this thread alone, waiting for them below; every thread started
    // from here on inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // One line per request, so a person watching the log sees rendering happen.
    static std::mutex log_mutex;   // also used by the warm-up thread, which may outlive main's scope
    const auto log = [](const std::string& line) {
        std::lock_guard<std::mutex> lock(log_mutex);
        std::cout << line << std::endl;
    };
    zerlin::synthesis_standin::StandinSynthesisService service(log);
    grpc::ServerBuilder builder;
    int bound = 0;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &bound);
    builder.RegisterService(&service);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || bound == 0) {
        std::cerr << "cannot listen on " << address << "\n";
        return 1;
    }
    std::cout << "synthesis stand-in listening on 127.0.0.1:" << bound << std::endl;
    // Every syllable analysed in the background, so rendering never waits for espeak-ng later.
    zerlin::synthesis_standin::SyllableBank::Instance().WarmInBackground([log](size_t analysed, double seconds) {
        char line[160];
        std::snprintf(line, sizeof(line), "%zu of %zu syllables analysed in %.1f s%s", analysed,
                      zerlin::synthesis_standin::AllSyllables().size(), seconds,
                      analysed == 0 ? " (espeak-ng did not start: every request hums a vowel)" : "");
        log(line);
    });
    int signal = 0;
    while (sigwait(&stop_signals, &signal) != 0) {
    }
    // Renders in flight stop at their next check; a call still running at the deadline is cancelled.
    service.Stop();
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(300));
    return 0;
}
