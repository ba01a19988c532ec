/*
 * A detached thread polls the window system and keeps the latest window of another process in a
 * slot that pastes read; the slot's mutex guards that exchange. Samples that show no window, or
 * one of our own, leave the slot as it was, so it holds the last useful answer.
 */
#include "foreground_window.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace app_lib::clipboard {

void ForegroundWindowSlot::store(platform::WindowId window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

std::optional<platform::WindowId> ForegroundWindowSlot::load() const {
    std::lock_guard lock(mutex_);
    return window_;
}

std::shared_ptr<ForegroundWindowSlot> last_external_foreground_window() {
    static const auto slot = std::make_shared<ForegroundWindowSlot>();
    return slot;
}

void sample_foreground_window(platform::WindowFocus& windows, ForegroundWindowSlot& slot) {
    const auto foreground = windows.foreground_window();
    if (!foreground) return;
    if (foreground->process_id == 0 || foreground->process_id == windows.current_process_id()) return;
    slot.store(foreground->window);
}

namespace {

[[noreturn]] void foreground_window_watcher_main(DesktopAccess desktop, std::shared_ptr<ForegroundWindowSlot> slot) {
    for (;;) {
        sample_foreground_window(*desktop.windows, *slot);
        desktop.sleeper->sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

framework::Result<void> start_foreground_window_watcher(const DesktopAccess& desktop) {
    static std::atomic<bool> started{false};
    // The exchange lets exactly one of several simultaneous callers go on to start the thread.
    if (started.exchange(true)) return {};
    try {
        // The thread gets its own copies of the shared pointers, so the backends and the slot stay
        // alive after the caller drops its references.
        std::thread(foreground_window_watcher_main, desktop, last_external_foreground_window()).detach();
    } catch (const std::system_error& error) {
        return framework::make_error(std::string("failed to spawn thread: ") + error.what());
    }
    return {};
}

}  // namespace app_lib::clipboard
