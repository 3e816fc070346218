// Start-up timing for bench/compare_startup_hello.sh: with ZERLIN_FIRST_EXPOSE_FILE set, each of
// the first few windows the display exposes appends one line to that file: the wall-clock time
// of its first exposure (nanoseconds since the epoch), the window's object name and its title.
// Without the variable nothing is installed.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QWindow>

#include <chrono>
#include <utility>

namespace zerlin {

class FirstExposeProbe : public QObject {
public:
    explicit FirstExposeProbe(QString path) : QObject(QCoreApplication::instance()), path_(std::move(path)) {}

    // Installs the probe on the application when the variable asks for it.
    static void InstallIfAsked() {
        const QString path = qEnvironmentVariable("ZERLIN_FIRST_EXPOSE_FILE");
        if (!path.isEmpty() && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(new FirstExposeProbe(path));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed() && !seen_.contains(window)) {
                const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                seen_.insert(window);
                QFile file(path_);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    file.write(QByteArray::number(static_cast<qlonglong>(now)) + ' ' + window->objectName().toUtf8() +
                               ' ' + window->title().toUtf8() + '\n');
                }
                if (seen_.size() >= kWindows) {
                    QCoreApplication::instance()->removeEventFilter(this);
                    deleteLater();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr qsizetype kWindows = 8;
    QString path_;
    QSet<const QWindow*> seen_;
};

}  // namespace zerlin
