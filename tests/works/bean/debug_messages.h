#pragma once
// Collects what the works model writes to the Qt debug channel while in scope.
#include <QStringList>
#include <QtGlobal>

namespace zerlin::test {

class DebugMessages {
public:
    DebugMessages() : previous_(qInstallMessageHandler(&DebugMessages::Collect)) { Lines().clear(); }
    ~DebugMessages() { qInstallMessageHandler(previous_); }
    DebugMessages(const DebugMessages&) = delete;
    DebugMessages& operator=(const DebugMessages&) = delete;

    const QStringList& lines() const { return Lines(); }

private:
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) { Lines().append(text); }

    QtMessageHandler previous_;
};

}  // namespace zerlin::test
