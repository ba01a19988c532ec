#pragma once
// The process's one system-wide keyboard hook and its registry of key handlers. Features
// register a handler, then ensure the hook: the first ensure starts the "keyboard-hook"
// thread and waits for the install outcome, which every later ensure answers again (an
// install that failed stays failed; there is no second thread). Every key event goes to every
// handler in registration order, one event at a time with the registry locked; the key is
// swallowed when any handler asks for it. Handlers live until the hook goes away.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "framework/result.hpp"
#include "hotkey/poison_lock.hpp"
#include "platform/keyboard_hook_backend.hpp"

namespace app_lib::keyboard_hook {

using KeyEvent = platform::KeyEvent;
// Called on the hook thread; answers true to swallow the key. Must not throw and must never
// register a handler itself (the registry is locked while it runs).
using KeyHandler = std::function<bool(const KeyEvent&)>;

class KeyboardHook {
public:
    explicit KeyboardHook(std::shared_ptr<platform::KeyboardHookBackend> backend = nullptr);
    // Stops the backend and joins the hook thread. The process's own hook is never destroyed.
    ~KeyboardHook();
    KeyboardHook(const KeyboardHook&) = delete;
    KeyboardHook& operator=(const KeyboardHook&) = delete;

    // Chooses the system backend; only before the first ensure.
    void set_backend(std::shared_ptr<platform::KeyboardHookBackend> backend);

    void register_key_handler(KeyHandler handler);
    framework::Result<void> ensure_keyboard_hook();

    // The keys `owner`'s handler may swallow; the hook holds each press of the union of all
    // owners' keys until the handlers have answered for it. Answers those of `owner`'s keys
    // that another program holds, which the hook cannot keep back.
    std::set<uint32_t> set_swallowed_keys(const void* owner, std::set<uint32_t> vk_codes);

    // The hook procedure: gives the event to every handler and answers whether to swallow it.
    bool dispatch(const KeyEvent& event);

private:
    struct Registry {
        std::vector<KeyHandler> handlers;
    };

    framework::Result<void> start_keyboard_hook_thread();
    std::set<uint32_t> forward_swallowed_keys();  // with backend_mutex_ held; answers the refused keys

    hotkey::Poisonable<Registry> registry_;

    std::mutex backend_mutex_;
    std::shared_ptr<platform::KeyboardHookBackend> backend_;
    std::map<const void*, std::set<uint32_t>> swallowed_by_owner_;

    std::once_flag start_once_;
    std::optional<framework::Result<void>> start_outcome_;
    std::thread thread_;
};

// The process-wide hook every feature of the application shares.
std::shared_ptr<KeyboardHook> process_keyboard_hook();
// Chooses the system backend of the process-wide hook; main() calls it before run().
void install_process_keyboard_hook_backend(std::shared_ptr<platform::KeyboardHookBackend> backend);

}  // namespace app_lib::keyboard_hook
