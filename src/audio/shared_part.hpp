#pragma once
// A value behind its own mutex, shared by reference counting. A holder that leaves by an
// exception poisons it for good; later users see that and decide what to do.
#include <exception>
#include <memory>
#include <mutex>

namespace app_lib::audio {

template <class T>
class SharedPart {
public:
    class Guard {
    public:
        explicit Guard(SharedPart& part) : part_(&part), exceptions_(std::uncaught_exceptions()) {
            part_->mutex_.lock();
            poisoned_ = part_->poisoned_;
        }
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_) part_->poisoned_ = true;
            part_->mutex_.unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        // Whether an earlier holder failed while holding the lock.
        bool poisoned() const { return poisoned_; }
        T& operator*() const { return part_->value_; }
        T* operator->() const { return &part_->value_; }

    private:
        SharedPart* part_;
        int exceptions_;
        bool poisoned_ = false;
    };

    template <class... Args>
    explicit SharedPart(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

template <class T>
using Shared = std::shared_ptr<SharedPart<T>>;

template <class T, class... Args>
Shared<T> make_shared_part(Args&&... args) {
    return std::make_shared<SharedPart<T>>(std::forward<Args>(args)...);
}

}  // namespace app_lib::audio
