#pragma once
#include <QObject>

namespace zerlin {

/// Base of every provider on the bus. A threaded provider is moved to its own QThread and
/// connects the bus requests it serves in SlThreadInit, which runs on that thread.
class ModelProviderInterface : public QObject {
    Q_OBJECT
public:
    explicit ModelProviderInterface(QObject* parent = nullptr);
    ~ModelProviderInterface() override;

signals:
    /// Asks the provider to end (quits its thread, or deletes an unthreaded provider).
    void SnRelease();

public slots:
    virtual void SlThreadInit();
};

}  // namespace zerlin
