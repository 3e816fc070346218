/*
 * Exercises the registry that builds one manager per type from a registered factory and hands the
 * same object out again while it lives. Two small managers stand in for real modules, and counters
 * in the factories tell a fresh object from a cached one. Factories and instances are static and
 * outlive each test, so a test can see what an earlier one registered. The parent passed to the
 * registry owns the manager and decides when it dies.
 */
#include "app/module_registry.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace zerlin {

class FakeHomeManager final : public ModuleManagerInterface {
    Q_OBJECT
public:
    explicit FakeHomeManager(QObject* parent) : ModuleManagerInterface(parent) {}
    void SetMainWidget(QWidget* widget) override { widget_ = widget; }
    QWidget* widget_ = nullptr;
};

class OtherManager final : public ModuleManagerInterface {
    Q_OBJECT
public:
    explicit OtherManager(QObject* parent) : ModuleManagerInterface(parent) {}
    void SetMainWidget(QWidget*) override {}
};

}  // namespace zerlin

using zerlin::FakeHomeManager;
using zerlin::ModuleRegistry;
using zerlin::OtherManager;

TEST(ModuleRegistryTest, CreatesAManagerOnceItsFactoryIsRegistered) {
    QObject parent;
    // Holds only while no factory for this type is registered in the process, so it must run
    // before the last test's registration.
    EXPECT_EQ(ModuleRegistry::GetModule<FakeHomeManager>(&parent), nullptr);

    int created = 0;
    ModuleRegistry::RegisterFactory<FakeHomeManager>([&created](QObject* p) {
        ++created;
        return new FakeHomeManager(p);
    });
    FakeHomeManager* first = ModuleRegistry::GetModule<FakeHomeManager>(&parent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &parent);
    EXPECT_EQ(ModuleRegistry::GetModule<FakeHomeManager>(&parent), first);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(ModuleRegistry::Instances().contains(QStringLiteral("zerlin::FakeHomeManager")));
}

TEST(ModuleRegistryTest, AFactoryThatGivesNothingLeavesNoInstance) {
    ModuleRegistry::RegisterFactory<OtherManager>([](QObject*) { return nullptr; });
    EXPECT_EQ(ModuleRegistry::GetModule<OtherManager>(nullptr), nullptr);
    // value() gives a null pointer for a missing key too, so this accepts either no entry or an
    // empty one.
    EXPECT_FALSE(ModuleRegistry::Instances().value(QStringLiteral("zerlin::OtherManager")) != nullptr);

    ModuleRegistry::RegisterFactory<OtherManager>([](QObject* p) { return new OtherManager(p); });
    QObject parent;
    EXPECT_NE(ModuleRegistry::GetModule<OtherManager>(&parent), nullptr) << "a later registration replaces the first";
}

// A manager deleted with its parent used to stay cached and be handed out again after its death.
TEST(ModuleRegistryTest, AManagerDeletedWithItsParentIsAbsent) {
    int created = 0;
    ModuleRegistry::RegisterFactory<FakeHomeManager>([&created](QObject* p) {
        ++created;
        return new FakeHomeManager(p);
    });
    {
        // The manager is a child of this object and is deleted with it at the closing brace.
        QObject parent;
        ASSERT_NE(ModuleRegistry::GetModule<FakeHomeManager>(&parent), nullptr);
    }
    EXPECT_TRUE(ModuleRegistry::Instances().value(QStringLiteral("zerlin::FakeHomeManager")).isNull());

    QObject parent;
    FakeHomeManager* fresh = ModuleRegistry::GetModule<FakeHomeManager>(&parent);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->parent(), &parent);
    fresh->SetMainWidget(nullptr);   // a live object: ASan would stop on a freed one
    // One call made the manager that died with the inner parent, the second made the fresh one.
    EXPECT_EQ(created, 2);
}

#include "module_registry_test.moc"
