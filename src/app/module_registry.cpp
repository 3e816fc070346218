/*
 * Finds managers by class name, reusing a live cached one of the wanted type and otherwise running
 * the registered factory and caching its result.
 */
#include "app/module_registry.h"

namespace zerlin {

QHash<QString, ModuleRegistry::Factory>& ModuleRegistry::Factories() {
    static QHash<QString, Factory> factories;
    return factories;
}

QHash<QString, QPointer<ModuleManagerInterface>>& ModuleRegistry::Instances() {
    static QHash<QString, QPointer<ModuleManagerInterface>> instances;
    return instances;
}

ModuleManagerInterface* ModuleRegistry::GetModule(const QString& name, QObject* parent,
                                                  const std::function<bool(ModuleManagerInterface*)>& is_wanted_type) {
    const auto cached = Instances().constFind(name);
    if (cached != Instances().constEnd() && !cached.value().isNull() && is_wanted_type(cached.value())) {
        return cached.value();
    }
    const auto factory = Factories().constFind(name);
    if (factory == Factories().constEnd() || !factory.value()) {
        return nullptr;
    }
    ModuleManagerInterface* manager = factory.value()(parent);
    if (manager == nullptr) {
        return nullptr;
    }
    // Overwrites a dead or wrongly typed entry without deleting the old manager. A null result has
    // returned above and is not cached, so the next call tries the factory again.
    Instances().insert(name, manager);
    return manager;
}

}  // namespace zerlin
