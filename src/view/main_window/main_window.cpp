#include "view/main_window/main_window.h"

namespace zerlin {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Zerlin"));
    resize(1280, 800);
}

}  // namespace zerlin
