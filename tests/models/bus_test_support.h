#pragma once
// Driving threaded providers behind the real bus from a test on the GUI thread.
#include <QObject>
#include <QTest>
#include <QVariant>

#include "models/model_provider.h"

namespace zerlin::testing {

/// Creates the provider of `kind` on its own thread and waits until its SlThreadInit has
/// connected `request` (a SIGNAL() of the bus): a request sent before that reaches nobody.
inline bool StartProvider(int kind, const char* request) {
    // QObject::receivers is protected; reaching it through a derived class's member pointer
    // keeps the test from having to send requests blindly until one is answered.
    struct Peek : QObject {
        using QObject::receivers;
    };
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->CreateProvider(kind, true);
    return QTest::qWaitFor([bus, request] { return (bus->*(&Peek::receivers))(request) > 0; }, 30000);
}

/// Releases every provider and waits for their threads, as the end of the program does.
inline void ReleaseProviders() {
    emit ModelProvider::GetInstance()->SnRelease();
    ModelProvider::GetInstance()->WaitForProviderThreads();
}

/// Records a bus answer on the test's thread. (QSignalSpy records in the emitting provider
/// thread, so the test could read its list while the provider appends to it.)
class AnswerSpy : public QObject {
public:
    template <typename Signal>
    explicit AnswerSpy(Signal signal) {
        connect(ModelProvider::GetInstance(), signal, this,
                [this](const auto&... args) { answers_.append(QVariantList{QVariant::fromValue(args)...}); });
    }
    bool Wait(int timeout_ms = 10000) {
        return QTest::qWaitFor([this] { return !answers_.isEmpty(); }, timeout_ms);
    }
    qsizetype count() const { return answers_.size(); }
    bool isEmpty() const { return answers_.isEmpty(); }
    const QVariantList& at(qsizetype i) const { return answers_.at(i); }

private:
    QList<QVariantList> answers_;
};

}  // namespace zerlin::testing
