#pragma once
// Process-wide instances created on first use. Any thread may call GetInstance().
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

#include <QObject>

namespace zerlin {

/// Deletes, newest first, every singleton that is a QObject. The application object calls it
/// while it still exists: widgets and timers deleted after QApplication has gone crash Qt.
/// GUI thread only, with the provider threads already ended.
void DestroyQObjectSingletons();

namespace detail {
void RegisterQObjectSingleton(void (*destroy)());
}  // namespace detail

/// The one instance of T, created with `new T(nullptr)` (or `new T()` when T takes no parent)
/// on first use and deleted at process exit. The unlocked fast path is an acquire load that
/// pairs with the release store of the creating thread, so a caller that sees the pointer
/// also sees the finished object.
template <typename T>
class Singleton {
public:
    static T* GetInstance() {
        Storage& s = GetStorage();
        T* p = s.instance.load(std::memory_order_acquire);
        if (p != nullptr) {
            return p;
        }
        std::lock_guard<std::mutex> lock(s.mutex);
        p = s.instance.load(std::memory_order_relaxed);
        if (p == nullptr) {
            if constexpr (std::is_constructible_v<T, std::nullptr_t>) {
                p = new T(nullptr);
            } else {
                p = new T();
            }
            s.owner.reset(p);
            s.instance.store(p, std::memory_order_release);
            if constexpr (std::is_base_of_v<QObject, T>) {
                detail::RegisterQObjectSingleton(&Singleton<T>::DestroyInstance);
            }
        }
        return p;
    }

    /// Deletes the instance ahead of process exit (for objects that must not outlive the
    /// application object, such as widgets and timers). A later GetInstance() makes a new one.
    static void DestroyInstance() {
        Storage& s = GetStorage();
        std::unique_ptr<T> doomed;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.instance.store(nullptr, std::memory_order_release);
            doomed = std::move(s.owner);
        }
    }

    /// True when the instance exists; never creates it.
    static bool HasInstance() { return GetStorage().instance.load(std::memory_order_acquire) != nullptr; }

private:
    struct Storage {
        // Destroyed in reverse order of declaration: the owner (and so the instance) first,
        // the mutex after it.
        std::mutex mutex;
        std::unique_ptr<T> owner;
        std::atomic<T*> instance{nullptr};
        ~Storage() { instance.store(nullptr, std::memory_order_release); }
    };
    static Storage& GetStorage() {
        static Storage storage;  // thread-safe one-time initialisation
        return storage;
    }
};

}  // namespace zerlin
