// Start-up only: build the application, show the window, run the event loop.
#include <QApplication>

#include "util/engine_log.h"
#include "view/main_window/main_window.h"

int main(int argc, char** argv) {
    zerlin::InitEngineLog(argc > 0 ? argv[0] : "zerlin");
    QApplication app(argc, argv);
    zerlin::MainWindow window;
    window.show();
    return app.exec();
}
