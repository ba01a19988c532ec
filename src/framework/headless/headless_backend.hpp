#pragma once
// A backend without a display for unit tests: windows and trays are records, every operation
// is logged, and any operation can be made to fail. The event loop is a plain task queue that
// runs on the thread that calls run_loop (tests run it on a thread of their own: HeadlessRunner).
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../backend.hpp"

namespace framework::headless {

struct Operation {
    std::string target;  // window label or tray id; empty for application-wide operations
    std::string name;    // "show", "hide", "set_position", "eval", ...
    Json detail;         // the operation's arguments
};

struct EmittedEvent {
    std::optional<std::string> target;  // none: every window
    std::string event;
    Json payload;
};

struct WindowRecord {
    WindowConfig config;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool ignore_cursor_events = false;
    bool always_on_top = false;
    std::optional<PhysicalPosition> physical_position;
    std::optional<LogicalPosition> logical_position;
    std::vector<std::string> scripts;
    int reloads = 0;
    std::vector<std::pair<std::string, Json>> delivered;  // events the page received
};

class HeadlessBackend : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    // --- what tests set up ---
    void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index);
    void set_cursor(PhysicalPoint point);
    // The next `times` calls of the operation fail with `message` (any target, or the given one).
    void fail(const std::string& operation, std::string message, int times = 1, std::string target = {});

    // --- what tests read ---
    std::vector<Operation> operations() const;
    std::vector<Operation> operations_of(const std::string& target) const;
    std::vector<EmittedEvent> emitted() const;
    std::optional<WindowRecord> window(const std::string& label) const;
    std::optional<std::string> tray_tooltip(const std::string& id) const;
    std::optional<Image> tray_icon(const std::string& id) const;
    // The tray as built (menu, flags, handler), with its current icon and tooltip.
    std::optional<TrayConfig> tray(const std::string& id) const;
    std::optional<int> exit_requested() const;
    // The start-up failures shown to the user, each as its title, summary and detail.
    std::vector<std::vector<std::string>> startup_failures() const;
    int restarts() const;
    void clear_records();

    // --- Backend ---
    void attach(std::shared_ptr<AppCore> core) override;
    int run_loop(std::function<void()> started) override;
    bool post(std::function<void()> work) override;
    bool is_loop_thread() const override;
    void exit_loop(int code) override;
    void restart() override;
    void on_exit_signal(std::function<void(const std::string& signal)> requested) override;
    Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig& config) override;
    Result<std::shared_ptr<TrayBackend>> create_tray(const TrayConfig& config) override;
    void observe_emit(const std::optional<std::string>& target, const std::string& event, const Json& payload) override;
    Result<PhysicalPoint> cursor_position() override;
    Result<std::vector<Monitor>> monitors() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    void show_startup_failure(const std::string& title, const std::string& summary, const std::string& detail) override;

    // Used by the headless windows and trays.
    Result<void> record(const std::string& target, const std::string& name, Json detail = nullptr);
    template <class F>
    auto with_window(const std::string& label, F&& change) {
        std::lock_guard lock(mutex_);
        return change(windows_[label]);
    }
    template <class F>
    auto with_tray(const std::string& id, F&& change) {
        std::lock_guard lock(mutex_);
        return change(trays_[id]);
    }
    void simulate_close_request(const std::string& label);  // as if the user clicked the close button
    void simulate_page_replaced(const std::string& label);  // as if the window's page reloaded
    void choose_tray_item(const std::string& tray_id, const std::string& item_id);
    // As if the process that rendered the window's page ended.
    void simulate_page_gone(const std::string& label, std::string detail);
    // As if the system sent the process an exit signal ("SIGTERM").
    void simulate_exit_signal(const std::string& signal);

private:
    // Hands the core an event of the window's page, on the loop thread.
    void post_page_event(const std::string& label, WindowEvent::Kind kind, std::string detail);

    struct Failure {
        std::string message;
        int remaining;
        std::string target;
    };

    std::weak_ptr<AppCore> core_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
    bool ended_ = false;
    std::optional<int> exit_code_;
    std::thread::id loop_thread_;
    int restarts_ = 0;
    std::function<void(const std::string&)> exit_signal_handler_;

    std::vector<Monitor> monitors_;
    std::optional<std::size_t> primary_index_;
    PhysicalPoint cursor_{};
    std::map<std::string, std::vector<Failure>> failures_;
    std::vector<Operation> operations_;
    std::vector<EmittedEvent> emitted_;
    std::vector<std::vector<std::string>> startup_failures_;
    std::map<std::string, WindowRecord> windows_;
    std::map<std::string, TrayConfig> trays_;
};

}  // namespace framework::headless
