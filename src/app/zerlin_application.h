#pragma once
#include <QApplication>
#include <QDateTime>
#include <QString>

#include <memory>

class QLockFile;
class QTimer;

namespace zerlin {

/// The one application object: fixes the process identity (organisation "Pellora",
/// application "Zerlin3", version "1.2.4"), runs the single-instance check and the three
/// start-up stages, polls the open-file mailbox and turns file-open events into open requests.
/// Built first in main and destroyed last; GUI thread only.
class ZerlinApplication final : public QApplication {
    Q_OBJECT
public:
    ZerlinApplication(int& argc, char** argv);
    /// Deletes the module managers and the QObject singletons (toast, loading indicator, bus,
    /// module services) while the application still exists; widgets and timers must not outlive it.
    ~ZerlinApplication() override;

    /// False when another instance holds the lock: the first argument has been handed to it and
    /// this process must end. True when this process is the running instance and start-up has begun.
    bool InitZerlin(int argc, char** argv);
    /// Writes the first argument into the open-file mailbox and says on standard output what the
    /// running instance was asked to do (on standard error when the mailbox could not be written).
    void ForwardArgumentToRunningInstance(int argc, char** argv);
    /// True when this second start could not write its file into the mailbox.
    bool hand_over_failed() const { return hand_over_failed_; }
    /// Stage 1: the settings and network providers.
    void StartInitNetwork();
    void InitModules();
    /// Hands the command-line file to the home module.
    void OpenArgumentFile();
    /// Starts the 500 ms poll; a mailbox written during start-up is taken at the first poll.
    void StartOpenFileTimer();

    /// The file a command line names: its first argument, when longer than two characters.
    static QString ArgumentFile(int argc, char** argv);
    /// "zerlin.lock" in the user's runtime folder.
    static QString LockFilePath();

    /// Null until start-up has finished initialising its modules.
    QDateTime StartTime() const { return start_time_; }

public slots:
    /// Stage 2, once the network provider has reported: the rendering provider.
    void StartInitGrpc();
    /// Stage 3, once the rendering provider has reported: base services, modules, home page.
    void StartInitBase();

protected:
    bool event(QEvent* event) override;

private slots:
    void CheckOpenFileRequest();

private:
    // Shows, raises and activates the visible main windows (home page or editing window).
    void BringWindowsForward();

    QDateTime start_time_;
    int argc_ = 0;
    char** argv_ = nullptr;
    std::unique_ptr<QLockFile> lock_;  // held for the life of the process
    QTimer* open_file_timer_ = nullptr;
    bool hand_over_failed_ = false;
};

}  // namespace zerlin
