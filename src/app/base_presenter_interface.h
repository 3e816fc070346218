#pragma once
#include <QObject>

namespace zerlin {

/// Base of every presenter. Created without a parent by its view; GUI thread only.
class BasePresenterInterface : public QObject {
    Q_OBJECT
public:
    explicit BasePresenterInterface(QObject* parent = nullptr) : QObject(parent) {}

    /// Loads what the screen shows first.
    virtual void InitData() {}
    /// Connects the bus, the centres and the module services to the presenter's slots.
    virtual void InitSn() {}
};

}  // namespace zerlin
