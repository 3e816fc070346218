#pragma once
#include <QApplication>
#include <QDateTime>

namespace zerlin {

/// The one application object: fixes the process identity (organisation "Pellora",
/// application "Zerlin3", version "1.2.4") and turns file-open events into open requests.
/// Built first in main and destroyed last; GUI thread only.
class ZerlinApplication final : public QApplication {
    Q_OBJECT
public:
    ZerlinApplication(int& argc, char** argv);
    /// Deletes the QObject singletons (toast, loading indicator, bus, module services) while
    /// the application still exists; widgets and timers must not outlive it.
    ~ZerlinApplication() override;

    /// Null until start-up has finished initialising its modules.
    QDateTime StartTime() const { return start_time_; }
    /// The command line as main received it, once this process is the running instance.
    int ArgumentCount() const { return argc_; }
    char** ArgumentVector() const { return argv_; }

protected:
    bool event(QEvent* event) override;

private:
    QDateTime start_time_;
    int argc_ = 0;
    char** argv_ = nullptr;
};

}  // namespace zerlin
