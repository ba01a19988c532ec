#pragma once
// The application as commands, callbacks and threads see it. Cheap to copy.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "app_config.hpp"
#include "geometry.hpp"
#include "json.hpp"
#include "result.hpp"
#include "tray_config.hpp"
#include "window.hpp"
#include "window_config.hpp"

namespace framework {

class AppCore;
class Service;

class ApplicationHandle {
public:
    explicit ApplicationHandle(std::shared_ptr<AppCore> core);

    const AppConfig& config() const;

    // Windows by label.
    std::optional<Window> get_window(const std::string& label) const;
    std::vector<Window> windows() const;
    Result<Window> create_window(const WindowConfig& config) const;

    // Events never wait: safe from any thread, with any lock held.
    void emit(const std::string& event, const Json& payload) const;
    void emit_to(const std::string& label, const std::string& event, const Json& payload) const;

    // Managed state by type; null when that type was never registered.
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_by_type(std::type_index(typeid(T))));
    }

    // A registered service by type; null when none of that type was registered.
    template <class S>
    S* service() const {
        for (Service* candidate : services()) {
            if (auto* match = dynamic_cast<S*>(candidate)) return match;
        }
        return nullptr;
    }

    // Folders: roaming data, local data and logs. "unknown path" when the base cannot be resolved.
    Result<std::filesystem::path> app_data_dir() const;
    Result<std::filesystem::path> app_local_data_dir() const;
    Result<std::filesystem::path> app_log_dir() const;

    std::optional<Tray> tray_by_id(const std::string& id) const;
    Result<Tray> create_tray(const TrayConfig& config) const;

    Result<PhysicalPoint> cursor_position() const;
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) const;
    Result<std::optional<Monitor>> primary_monitor() const;
    Result<std::vector<Monitor>> available_monitors() const;

    // Runs `work` on the event-loop thread: at once when called there, else posted and awaited.
    // Fails only when the loop has ended.
    Result<void> run_on_main_thread(const std::function<void()>& work) const;
    bool is_main_thread() const;
    // Queues `work` on the event-loop thread and returns at once, also when called there; false
    // once the loop has ended. For callers that must not wait for the loop (they may hold a lock
    // the loop is waiting for).
    bool post_to_main_thread(std::function<void()> work) const;
    // Runs `work` on the asynchronous worker pool; returns at once.
    void spawn(std::function<void()> work) const;

    void exit(int code) const;
    void restart() const;

    const std::shared_ptr<AppCore>& core() const { return core_; }

private:
    std::shared_ptr<void> state_by_type(std::type_index type) const;
    std::vector<Service*> services() const;

    std::shared_ptr<AppCore> core_;
};

}  // namespace framework
