#pragma once
// A value behind a mutex that stays poisoned for good once a holder leaves by an exception:
// later holders learn that the value may be half-changed and each decides what to answer.
#include <atomic>
#include <exception>
#include <mutex>

namespace app_lib::hotkey {

template <class T>
class Poisonable {
public:
    Poisonable() = default;
    explicit Poisonable(T value) : value_(std::move(value)) {}

    class Guard {
    public:
        explicit Guard(Poisonable& owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_on_entry_) owner_.poisoned_.store(true);
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool poisoned() const { return owner_.poisoned_.load(); }
        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }

    private:
        Poisonable& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_;
    };

    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace app_lib::hotkey
