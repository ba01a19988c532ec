#pragma once
// A keyboard hook for unit tests: the install outcome is scripted, keys are sent by the test
// and handled on the real hook thread, and the swallow answer comes back to the sender.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard_hook_backend.hpp"

namespace platform::sim {

class SimKeyboardHook : public KeyboardHookBackend {
public:
    enum class Install { Succeed, Fail, EndWithoutReport };

    void script_install(Install outcome, std::string reason = {});
    // Hands `event` to the hook thread and waits for the handlers' answer (nothing when the
    // hook is not running).
    std::optional<bool> send(const KeyEvent& event);
    // Hands `event` over without waiting; the answer arrives in the future.
    std::future<bool> send_async(const KeyEvent& event);
    std::set<uint32_t> swallowed_keys() const;
    // Keys another program holds: they are refused while the hook runs.
    void script_held_elsewhere(std::set<uint32_t> vk_codes);
    // Called with the new set on every change of the swallowed keys, on the caller's thread.
    void watch_swallowed_keys(std::function<void(const std::set<uint32_t>&)> watcher);
    int runs() const;  // how many hook threads ran

    void run(const InstallReport& report, const KeySink& sink) override;
    void stop() override;
    std::set<uint32_t> set_swallowed_keys(std::set<uint32_t> vk_codes) override;

private:
    struct Pending {
        KeyEvent event;
        std::promise<bool> answer;
    };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Install install_ = Install::Succeed;
    std::string reason_;
    bool running_ = false;
    bool stopping_ = false;
    int runs_ = 0;
    std::deque<Pending> queue_;
    std::set<uint32_t> swallowed_;
    std::set<uint32_t> held_elsewhere_;
    std::function<void(const std::set<uint32_t>&)> watcher_;
};

}  // namespace platform::sim
