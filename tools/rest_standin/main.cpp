// The REST services on this machine, for trying the editor without the remote services:
//   zerlin_rest_standin [--port N]          serve on http://127.0.0.1 (port 5080 by default; 0: any free one)
//   zerlin_rest_standin --point-editor N    point this user's editor at http://127.0.0.1:N and exit
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "editor_setting/editor_setting.h"
#include "rest_standin/rest_standin.h"

namespace {

// A signal handler may do very little; it only sets this flag, and a timer in main turns it into a
// normal quit.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// Five digits at most keep std::stoi within int: "99999" converts and then fails the range check.
// By then *port has been overwritten, so callers must not use it after false.
bool ParsePort(const std::string& text, int minimum, int* port) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) {
        return false;
    }
    *port = std::stoi(text);
    return *port >= minimum && *port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    int port = zerlin::standin::RestStandin::kDefaultPort;
    bool point_editor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The value is consumed with its option by the extra ++i. If both options are given the
        // last one wins: "--port 80 --point-editor 5080" points the editor at 5080.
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
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        // Qt is given a count of one, so it sees only the program name and none of the options
        // parsed above.
        int qt_argc = 1;
        // WriteEditorSettings creates its own QCoreApplication, and only one may exist at a time,
        // so this branch returns before main makes one.
        return zerlin::standin::WriteEditorSettings(qt_argc, argv,
                                                    {{"app_setting/rest_service_base", base},
                                                     {"app_setting/open_api_base", base},
                                                     {"app_setting/chat_feedback_url",
                                                      base + zerlin::standin::RestStandin::kFeedbackPath}})
                   ? 0
                   : 1;
    }
    int qt_argc = 1;
    QCoreApplication app(qt_argc, argv);
    zerlin::standin::RestStandin standin([](const QString& line) {
        const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line;
        std::fprintf(stdout, "%s\n", stamped.toLocal8Bit().constData());
        // Flushing after each line makes the log appear at once even when stdout is a pipe or a
        // file.
        std::fflush(stdout);
    });
    if (!standin.Listen(static_cast<quint16>(port))) {
        std::cerr << "cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "REST stand-in listening on " << standin.BaseUrl().toStdString() << std::endl;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QTimer stop_check;
    QObject::connect(&stop_check, &QTimer::timeout, &app, [] {
        if (g_stop != 0) {
            QCoreApplication::quit();
        }
    });
    // The flag is polled every 100 ms, so a stop request takes effect within about a tenth of a
    // second while the event loop is idle.
    stop_check.start(100);
    return app.exec();
}
