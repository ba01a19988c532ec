#pragma once
// The framework's shared core behind every ApplicationHandle. Internal to the framework:
// backends call into it, the application never includes it.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "app_config.hpp"
#include "backend.hpp"
#include "builder.hpp"
#include "invocation.hpp"
#include "service.hpp"
#include "worker_pool.hpp"

namespace framework {

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    explicit AppCore(std::shared_ptr<Backend> backend);

    Backend& backend() { return *backend_; }
    const AppConfig& config() const { return config_; }
    ApplicationHandle handle() { return ApplicationHandle(shared_from_this()); }

    // --- assembly (Builder) ---
    void add_state(std::type_index type, std::shared_ptr<void> value);
    void add_service(std::unique_ptr<Service> service);
    void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
    void set_window_event_handler(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
    void set_setup(SetupStep step) { setup_ = std::move(step); }
    void set_exit_request_handler(ExitRequestHandler handler) { exit_request_handler_ = std::move(handler); }
    Result<ServiceStart> start_services(AppConfig config);
    Result<int> run();

    // --- runtime ---
    std::shared_ptr<void> state(std::type_index type) const;
    std::vector<Service*> services() const;

    // Entry of every bridge call: permission check, then the service or the command handler.
    void invoke(Invocation invocation);

    std::optional<Window> window(const std::string& label);
    std::vector<Window> windows();
    Result<Window> create_window(const WindowConfig& config);
    // The settings a window was created with; none once it is gone.
    std::optional<WindowConfig> window_config(const std::string& label) const;
    // A backend reports events of its windows here, on the event-loop thread.
    void window_event(const std::string& label, WindowEvent& event);
    void window_destroyed(const std::string& label);

    void emit(const std::optional<std::string>& target, const std::string& event, const Json& payload);
    uint64_t listen(const std::string& label, const std::string& event);
    void unlisten(const std::string& label, const std::string& event, uint64_t id);
    bool is_listening(const std::string& label, const std::string& event) const;

    std::optional<Tray> tray(const std::string& id);
    Result<Tray> create_tray(const TrayConfig& config);

    Result<void> run_on_loop(const std::function<void()>& work);
    void spawn(std::function<void()> work) { pool_.post(std::move(work)); }
    void exit(int code);

private:
    bool handle_event_service(const std::string& command, Invocation& invocation);

    std::shared_ptr<Backend> backend_;
    AppConfig config_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::unique_ptr<Service>> services_;
    CommandHandler command_handler_;
    WindowEventHandler window_event_handler_;
    SetupStep setup_;
    ExitRequestHandler exit_request_handler_;
    WorkerPool pool_;

    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<WindowBackend>> windows_;
    std::map<std::string, WindowConfig> window_configs_;
    std::map<std::string, std::shared_ptr<TrayBackend>> trays_;

    mutable std::mutex listeners_mutex_;
    // label -> event -> listener ids
    std::map<std::string, std::map<std::string, std::set<uint64_t>>> listeners_;
    uint64_t next_listener_id_ = 1;
};

}  // namespace framework
