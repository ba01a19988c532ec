/*
 * Passes key events from test threads to the thread inside run() and carries the answers back.
 * send_async() queues an event with a promise, run() takes events in order, calls the sink and
 * fulfils the promise, and send() waits on the matching future. One mutex guards the queue, the
 * flags and the scripted settings. The install outcome is read once as run() starts, so it has to
 * be scripted before that.
 */
#include "sim_keyboard_hook.hpp"

namespace platform::sim {

void SimKeyboardHook::script_install(Install outcome, std::string reason) {
    std::lock_guard lock(mutex_);
    install_ = outcome;
    reason_ = std::move(reason);
}

std::future<bool> SimKeyboardHook::send_async(const KeyEvent& event) {
    Pending pending{event, {}};
    auto answer = pending.answer.get_future();
    std::lock_guard lock(mutex_);
    if (!running_) {
        pending.answer.set_exception(std::make_exception_ptr(std::runtime_error("keyboard hook not running")));
        return answer;
    }
    queue_.push_back(std::move(pending));
    wake_.notify_all();
    return answer;
}

// Must not be called from the sink, since it would wait for the very thread that has to answer.
std::optional<bool> SimKeyboardHook::send(const KeyEvent& event) {
    auto answer = send_async(event);
    try {
        return answer.get();
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::set<uint32_t> SimKeyboardHook::swallowed_keys() const {
    std::lock_guard lock(mutex_);
    return swallowed_;
}

int SimKeyboardHook::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void SimKeyboardHook::run(const InstallReport& report, const KeySink& sink) {
    {
        std::lock_guard lock(mutex_);
        ++runs_;
        if (install_ == Install::EndWithoutReport) return;
        if (install_ == Install::Fail) {
            report(framework::make_error(reason_));
            return;
        }
        // Set before the report goes out, so a sender that reacts to the report is not turned
        // away.
        running_ = true;
    }
    report({});
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stop wins over waiting events; they get an exception below, so their senders do not wait
        // forever.
        if (stopping_) break;
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        // The sink runs unlocked, so it may call set_swallowed_keys() and other threads can go on
        // queueing.
        lock.unlock();
        pending.answer.set_value(sink(pending.event));
        lock.lock();
    }
    running_ = false;
    for (auto& pending : queue_) {
        pending.answer.set_exception(std::make_exception_ptr(std::runtime_error("keyboard hook stopped")));
    }
    queue_.clear();
}

void SimKeyboardHook::stop() {
    std::lock_guard lock(mutex_);
    // Stays set, so a stop() that comes before the loop's first wait still ends it.
    stopping_ = true;
    wake_.notify_all();
}

void SimKeyboardHook::script_held_elsewhere(std::set<uint32_t> vk_codes) {
    std::lock_guard lock(mutex_);
    held_elsewhere_ = std::move(vk_codes);
}

void SimKeyboardHook::watch_swallowed_keys(std::function<void(const std::set<uint32_t>&)> watcher) {
    std::lock_guard lock(mutex_);
    watcher_ = std::move(watcher);
}

std::set<uint32_t> SimKeyboardHook::set_swallowed_keys(std::set<uint32_t> vk_codes) {
    std::function<void(const std::set<uint32_t>&)> watcher;
    std::set<uint32_t> refused;
    {
        std::lock_guard lock(mutex_);
        for (uint32_t key : vk_codes) {
            if (running_ && held_elsewhere_.contains(key)) refused.insert(key);
        }
        // The whole request is kept, refused keys included: with 65 held elsewhere, asking for 65
        // and 66 during a run returns 65 but stores both.
        swallowed_ = vk_codes;
        watcher = watcher_;
    }
    if (watcher) watcher(vk_codes);
    return refused;
}

}  // namespace platform::sim
