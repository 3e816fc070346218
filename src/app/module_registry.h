#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "app/module_manager_interface.h"

namespace zerlin {

/// Creates module managers by their class name and caches them. The registry never deletes
/// a manager; one deleted elsewhere (with its parent) reads as absent and is created anew.
/// GUI thread only, without locks.
class ModuleRegistry final {
public:
    using Factory = std::function<ModuleManagerInterface*(QObject* parent)>;

    ModuleRegistry() = delete;

    /// Class name (with namespace, as the meta-object reports it) → factory.
    static QHash<QString, Factory>& Factories();
    /// Class name → the manager created for it (not owned; null once deleted).
    static QHash<QString, QPointer<ModuleManagerInterface>>& Instances();

    /// Registers the factory of T, replacing an earlier one.
    template <typename T>
    static void RegisterFactory(Factory factory) {
        Factories().insert(QString::fromLatin1(T::staticMetaObject.className()), std::move(factory));
    }

    /// The cached manager of class T, else a new one from T's factory; null without a factory
    /// or when the factory gives null.
    template <typename T>
    static T* GetModule(QObject* parent) {
        return qobject_cast<T*>(GetModule(QString::fromLatin1(T::staticMetaObject.className()), parent,
                                          [](ModuleManagerInterface* m) { return qobject_cast<T*>(m) != nullptr; }));
    }

private:
    static ModuleManagerInterface* GetModule(const QString& name, QObject* parent,
                                             const std::function<bool(ModuleManagerInterface*)>& is_wanted_type);
};

}  // namespace zerlin
