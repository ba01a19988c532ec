#pragma once
// What a windowing backend (Qt, or the headless one used by unit tests) provides to the
// framework core. Every method of WindowBackend, TrayBackend and the window/tray/monitor
// methods of Backend are called on the event-loop thread only; the core marshals calls
// from other threads there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry.hpp"
#include "image.hpp"
#include "json.hpp"
#include "result.hpp"
#include "tray_config.hpp"
#include "window_config.hpp"
#include "window_event.hpp"

namespace framework {

class AppCore;

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;  // shows without activating when the window is not focusable
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;
    virtual Result<void> set_position(LogicalPosition position) = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<uint64_t> native_handle() = 0;
    virtual Result<void> start_dragging() = 0;
    // Starts the script in the page and returns without waiting for it.
    virtual Result<void> eval(const std::string& script) = 0;
    // Loads the window's page again from the address it was created with; scripts evaluated
    // from now on run in the new page.
    virtual Result<void> reload() = 0;
    // Hands an event to the page's listeners of that name.
    virtual void deliver_event(const std::string& event, const std::string& payload_json) = 0;
};

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual Result<void> set_icon(const Image& icon) = 0;
    virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Called once before the loop runs, with the core that receives bridge calls and window events.
    virtual void attach(std::shared_ptr<AppCore> core) = 0;
    // Runs the event loop on the calling thread, calling `started` on it first, before any queued
    // work; answers the exit code.
    virtual int run_loop(std::function<void()> started) = 0;
    // Queues work on the event-loop thread; false once the loop has ended.
    virtual bool post(std::function<void()> work) = 0;
    virtual bool is_loop_thread() const = 0;
    virtual void exit_loop(int code) = 0;
    // From run_loop on, hands the system's requests to end the process (SIGTERM, SIGINT) to
    // `requested` with the signal's name, on the event-loop thread, instead of ending it at once.
    virtual void on_exit_signal(std::function<void(const std::string& signal)> requested) = 0;
    // Starts a new copy of the program, then ends this one.
    virtual void restart() = 0;

    virtual Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig& config) = 0;
    virtual Result<std::shared_ptr<TrayBackend>> create_tray(const TrayConfig& config) = 0;

    // Sees every emitted event at once, on the emitting thread (tests record them); must not block.
    virtual void observe_emit(const std::optional<std::string>& target, const std::string& event, const Json& payload) {
        (void)target, (void)event, (void)payload;
    }

    virtual Result<PhysicalPoint> cursor_position() = 0;
    virtual Result<std::vector<Monitor>> monitors() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;

    // Tells the user why the program cannot start, in a message window of its own, and returns
    // once they closed it. Started from a menu or at login, the program would otherwise just
    // never appear. Called on the main thread, outside the event loop.
    virtual void show_startup_failure(const std::string& title, const std::string& summary,
                                      const std::string& detail) = 0;
};

}  // namespace framework
