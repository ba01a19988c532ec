#pragma once
// Assembles the application: managed states, services in order, the command handler, the
// window-event listener and the setup step; then builds it from its configuration and runs it.
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "app_config.hpp"
#include "app_handle.hpp"
#include "invocation.hpp"
#include "result.hpp"
#include "service.hpp"
#include "window_event.hpp"

namespace framework {

class Backend;

// Answers true when it took the call (answered now or later), false when the name is unknown.
using CommandHandler = std::function<bool(Invocation&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using SetupStep = std::function<Result<void>(const ApplicationHandle&)>;
// The system asked the process to end (SIGTERM, SIGINT: the session is ending, or Ctrl+C).
using ExitRequestHandler = std::function<void(const ApplicationHandle&)>;

class App {
public:
    explicit App(std::shared_ptr<AppCore> core);
    ApplicationHandle handle() const;
    // Runs the event loop on the calling thread: creates the configured windows, runs the setup
    // step, then serves until the application exits. Answers the exit code, or the start-up
    // failure ("error encountered during setup hook: ..." for a failed setup step).
    Result<int> run();

private:
    std::shared_ptr<AppCore> core_;
};

class Builder {
public:
    explicit Builder(std::shared_ptr<Backend> backend);
    ~Builder();

    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        return manage_any(std::type_index(typeid(T)), std::move(value));
    }
    Builder& plugin(std::unique_ptr<Service> service);
    Builder& invoke_handler(CommandHandler handler);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& setup(SetupStep step);
    // Runs on the event-loop thread when the system asks the process to end, so that it ends
    // the way the application ends itself. Without one, the application exits with code 0.
    // A second request while the first is handled ends the process at once.
    Builder& on_exit_requested(ExitRequestHandler handler);

    // Starts the services in registration order. Answers the application, nothing when a
    // service handed over to another instance (the process should end with code 0), or the
    // first service's start-up error.
    Result<std::optional<App>> build(AppConfig config);

private:
    Builder& manage_any(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<AppCore> core_;
};

}  // namespace framework
