/*
 * Runs a backend on its own thread, with two flows meeting there. Key events come out of the
 * backend's `run()` into `dispatch()`, which asks the handlers under the registry lock. Swallowed
 * keys go the other way: each owner's set is stored, merged and handed to the backend under
 * `backend_mutex_`. The backend must be set before the first ensure, because that outcome is kept,
 * even the failure for having none.
 */
#include "keyboard_hook.hpp"

#include <pthread.h>

#include <future>
#include <system_error>

#include "framework/log.hpp"

namespace app_lib::keyboard_hook {

namespace {
constexpr const char* kLogTarget = "app_lib::keyboard_hook";
}

KeyboardHook::KeyboardHook(std::shared_ptr<platform::KeyboardHookBackend> backend) : backend_(std::move(backend)) {}

// `stop()` has to make `run()` return, or the join would wait forever. The pointer is copied out
// so that neither call is made with `backend_mutex_` held.
KeyboardHook::~KeyboardHook() {
    if (!thread_.joinable()) return;
    std::shared_ptr<platform::KeyboardHookBackend> backend;
    {
        std::lock_guard lock(backend_mutex_);
        backend = backend_;
    }
    backend->stop();
    thread_.join();
}

void KeyboardHook::set_backend(std::shared_ptr<platform::KeyboardHookBackend> backend) {
    std::lock_guard lock(backend_mutex_);
    backend_ = std::move(backend);
    (void)forward_swallowed_keys();  // not running yet: nothing can be refused
}

void KeyboardHook::register_key_handler(KeyHandler handler) {
    hotkey::Poisonable<Registry>::Guard registry(registry_);
    if (registry.poisoned()) return;  // the handler is dropped, as nothing could call it safely
    registry->handlers.push_back(std::move(handler));
}

framework::Result<void> KeyboardHook::ensure_keyboard_hook() {
    // Callers arriving together wait in `call_once` until the first has stored the outcome, so the
    // dereference below finds a value.
    std::call_once(start_once_, [this] { start_outcome_ = start_keyboard_hook_thread(); });
    return *start_outcome_;
}

framework::Result<void> KeyboardHook::start_keyboard_hook_thread() {
    std::shared_ptr<platform::KeyboardHookBackend> backend;
    {
        std::lock_guard lock(backend_mutex_);
        backend = backend_;
    }
    if (!backend) return framework::make_error("Failed to install keyboard hook: no keyboard hook on this system");

    auto status = std::make_shared<std::promise<framework::Result<void>>>();
    auto installed = status->get_future();
    try {
        // The promise is moved in, not shared: a reference kept here would leave `get()` waiting
        // forever if `run()` returned without reporting.
        thread_ = std::thread([this, backend, status = std::move(status)]() mutable {
            pthread_setname_np(pthread_self(), "keyboard-hook");
            bool reported = false;
            backend->run(
                [&](framework::Result<void> outcome) {
                    // A promise takes one value; setting it again would throw on the hook thread.
                    if (reported) return;
                    reported = true;
                    status->set_value(std::move(outcome));
                },
                [this](const KeyEvent& event) { return dispatch(event); });
            // Dropping the promise unfulfilled tells the starter that no status came.
            status.reset();
        });
    } catch (const std::system_error& error) {
        return framework::make_error(std::string("Failed to spawn keyboard hook thread: ") + error.what());
    }
    try {
        auto outcome = installed.get();
        if (!outcome) return framework::make_error("Failed to install keyboard hook: " + outcome.error_text());
        return {};
    } catch (const std::future_error&) {
        return framework::make_error("Keyboard hook thread ended before reporting install status");
    }
}

// Replaces the owner's whole set; an empty one removes the owner.
std::set<uint32_t> KeyboardHook::set_swallowed_keys(const void* owner, std::set<uint32_t> vk_codes) {
    std::lock_guard lock(backend_mutex_);
    std::set<uint32_t> refused_here;
    const std::set<uint32_t> wanted = vk_codes;
    if (vk_codes.empty()) {
        swallowed_by_owner_.erase(owner);
    } else {
        swallowed_by_owner_[owner] = std::move(vk_codes);
    }
    // The backend answers for the merged set. If it refuses 1 and 2 and this owner asked for 2 and
    // 3, only 2 is answered.
    for (uint32_t key : forward_swallowed_keys()) {
        if (wanted.contains(key)) refused_here.insert(key);
    }
    return refused_here;
}

std::set<uint32_t> KeyboardHook::forward_swallowed_keys() {
    // With no backend the sets just stay stored, and `set_backend` forwards them later.
    if (!backend_) return {};
    std::set<uint32_t> all;
    // A key is let go only when no owner wants it: {1, 2} and {2, 3} merge to {1, 2, 3}, and
    // dropping the first owner leaves {2, 3}.
    for (const auto& [owner, keys] : swallowed_by_owner_) all.insert(keys.begin(), keys.end());
    return backend_->set_swallowed_keys(std::move(all));
}

bool KeyboardHook::dispatch(const KeyEvent& event) {
    try {
        hotkey::Poisonable<Registry>::Guard registry(registry_);
        if (registry.poisoned()) return false;
        bool swallow = false;
        // The handler call stands left of `||`, so later handlers still see a key that an earlier
        // one swallowed.
        for (const KeyHandler& handler : registry->handlers) swallow = handler(event) || swallow;
        return swallow;
    } catch (const std::exception& error) {
        // The registry is poisoned now; every later key passes through untouched.
        framework::log::error(kLogTarget, "A key handler failed: {}", error.what());
    } catch (...) {
        framework::log::error(kLogTarget, "A key handler failed");
    }
    return false;
}

std::shared_ptr<KeyboardHook> process_keyboard_hook() {
    // Never destroyed: the hook thread runs until the process ends.
    static auto* hook = new std::shared_ptr<KeyboardHook>(std::make_shared<KeyboardHook>());
    return *hook;
}

void install_process_keyboard_hook_backend(std::shared_ptr<platform::KeyboardHookBackend> backend) {
    process_keyboard_hook()->set_backend(std::move(backend));
}

}  // namespace app_lib::keyboard_hook
