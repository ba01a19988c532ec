/*
 * Gives the rest of the program one handle whose calls are forwarded to a shared AppCore, so
 * copies of a handle all act on the same application. Windows, trays, events, state and services
 * are answered by the core itself. Cursor and monitor queries go to the backend, which must be
 * asked on the event-loop thread, so they pass through on_loop and may block the caller until the
 * loop has run them.
 */
#include "app_handle.hpp"

#include "core.hpp"
#include "paths.hpp"

namespace framework {

ApplicationHandle::ApplicationHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

const AppConfig& ApplicationHandle::config() const { return core_->config(); }

std::optional<Window> ApplicationHandle::get_window(const std::string& label) const { return core_->window(label); }

std::vector<Window> ApplicationHandle::windows() const { return core_->windows(); }

Result<Window> ApplicationHandle::create_window(const WindowConfig& config) const { return core_->create_window(config); }

void ApplicationHandle::emit(const std::string& event, const Json& payload) const {
    // No target label here, unlike emit_to, which names one window.
    core_->emit(std::nullopt, event, payload);
}

void ApplicationHandle::emit_to(const std::string& label, const std::string& event, const Json& payload) const {
    core_->emit(label, event, payload);
}

std::shared_ptr<void> ApplicationHandle::state_by_type(std::type_index type) const { return core_->state(type); }

std::vector<Service*> ApplicationHandle::services() const { return core_->services(); }

Result<std::filesystem::path> ApplicationHandle::app_data_dir() const {
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // takes no argument, and hides the free function.
    return framework::app_data_dir(config().identifier);
}

// Linux has one user data folder for what Windows splits into roaming and local data.
Result<std::filesystem::path> ApplicationHandle::app_local_data_dir() const {
    return framework::app_data_dir(config().identifier);
}

Result<std::filesystem::path> ApplicationHandle::app_log_dir() const {
    return framework::app_log_dir(config().identifier);
}

std::optional<Tray> ApplicationHandle::tray_by_id(const std::string& id) const { return core_->tray(id); }

Result<Tray> ApplicationHandle::create_tray(const TrayConfig& config) const { return core_->create_tray(config); }

namespace {

// Runs a backend query on the loop thread and brings its result back. run_on_loop waits for the
// work, so capturing locals by reference is sound, and after success `outcome` has been filled.
// The caller sees one Result for two kinds of failure: the loop has ended, or the query itself
// failed. As it waits, do not call it while holding a lock that the loop may need.
template <class R, class F>
Result<R> on_loop(AppCore& core, F&& operation) {
    std::optional<Result<R>> outcome;
    auto ran = core.run_on_loop([&] { outcome.emplace(operation()); });
    if (!ran) return ran.error();
    return std::move(*outcome);
}

bool contains(const Monitor& monitor, double x, double y) {
    double left = monitor.position.x;
    double top = monitor.position.y;
    // The right and bottom edges are excluded, so adjoining monitors do not both claim a point:
    // with one at x 0 and width 1920, x = 1919.5 is inside and x = 1920 belongs to the next.
    return x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height;
}

}  // namespace

Result<PhysicalPoint> ApplicationHandle::cursor_position() const {
    return on_loop<PhysicalPoint>(*core_, [this] { return core_->backend().cursor_position(); });
}

Result<std::optional<Monitor>> ApplicationHandle::monitor_from_point(double x, double y) const {
    auto monitors = available_monitors();
    if (!monitors) return monitors.error();
    for (const Monitor& monitor : *monitors) {
        // Where monitors overlap, the first in the backend's order wins.
        if (contains(monitor, x, y)) return std::optional<Monitor>(monitor);
    }
    // A point outside every monitor is a success holding nothing, distinct from a failed query.
    return std::optional<Monitor>();
}

Result<std::optional<Monitor>> ApplicationHandle::primary_monitor() const {
    return on_loop<std::optional<Monitor>>(*core_, [this] { return core_->backend().primary_monitor(); });
}

Result<std::vector<Monitor>> ApplicationHandle::available_monitors() const {
    return on_loop<std::vector<Monitor>>(*core_, [this] { return core_->backend().monitors(); });
}

Result<void> ApplicationHandle::run_on_main_thread(const std::function<void()>& work) const {
    return core_->run_on_loop(work);
}

// Asked directly on the calling thread; passed through on_loop it would always be true.
bool ApplicationHandle::is_main_thread() const { return core_->backend().is_loop_thread(); }

bool ApplicationHandle::post_to_main_thread(std::function<void()> work) const {
    return core_->backend().post(std::move(work));
}

void ApplicationHandle::spawn(std::function<void()> work) const { core_->spawn(std::move(work)); }

void ApplicationHandle::exit(int code) const { core_->exit(code); }

void ApplicationHandle::restart() const { core_->backend().restart(); }

}  // namespace framework
