// The peer of the editor's start-up in bench/compare_startup_hello.sh: the smallest Qt widgets
// program that shows a main window, timed by the same first-expose probe as the editor.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/first_expose_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zerlin::FirstExposeProbe::InstallIfAsked();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("hello"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
