#pragma once
#include <QObject>

class QWidget;

namespace zerlin {

/// Base of a module's manager: receives the module's main view. Created by the module
/// registry's factories; GUI thread only.
class ModuleManagerInterface : public QObject {
    Q_OBJECT
public:
    explicit ModuleManagerInterface(QObject* parent = nullptr) : QObject(parent) {}

    virtual void SetMainWidget(QWidget* widget) = 0;
};

}  // namespace zerlin
