/*
 * Holds the state behind a running application and connects the backend, the services and the
 * application's callbacks. start_services must come before run, since it stores the configuration
 * and attaches the backend that run relies on. Bridge calls enter through invoke; events leave
 * through emit, which posts to the loop and delivers to listening windows. Windows and trays are
 * created on the loop thread by way of run_on_loop. One mutex guards windows and trays, another
 * the listeners, and the two are never held together.
 */
#include "core.hpp"

#include <future>

#include "event_service.hpp"
#include "log.hpp"
#include "private_files.hpp"
#include "startup_trace.hpp"

namespace framework {

namespace {

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

AppCore::AppCore(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

void AppCore::add_state(std::type_index type, std::shared_ptr<void> value) { states_[type] = std::move(value); }

void AppCore::add_service(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }

std::shared_ptr<void> AppCore::state(std::type_index type) const {
    auto it = states_.find(type);
    return it == states_.end() ? nullptr : it->second;
}

std::vector<Service*> AppCore::services() const {
    std::vector<Service*> list;
    list.reserve(services_.size());
    for (const auto& service : services_) list.push_back(service.get());
    return list;
}

// Starts the services in the order they were added and stops at the first error or EndProcess, so
// later ones are not started. A failure to tighten the data folder only causes a warning.
Result<ServiceStart> AppCore::start_services(AppConfig config) {
    startup_trace::mark("services starting");
    config_ = std::move(config);
    // shared_from_this needs a shared_ptr to own the core already, which Builder ensures with
    // make_shared. This comes before the services so that they receive a handle to an attached
    // core.
    backend_->attach(shared_from_this());
    ApplicationHandle app = handle();
    if (auto data_dir = app.app_data_dir()) {
        if (auto private_data = tighten_private_data(*data_dir); !private_data) {
            log::warn("framework", "the data folder may be readable by others: {}", private_data.error_text());
        }
    }
    for (auto& service : services_) {
        auto started = service->start(app);
        if (!started) return started.error();
        startup_trace::mark("service " + service->key() + " started");
        if (*started == ServiceStart::EndProcess) return ServiceStart::EndProcess;
    }
    return ServiceStart::Continue;
}

Result<int> AppCore::run() {
    std::optional<Error> startup_error;
    // The backend keeps this callback and the core owns the backend, so a strong pointer here
    // would form a cycle and neither would be freed.
    backend_->on_exit_signal([weak = weak_from_this()](const std::string& signal) {
        auto self = weak.lock();
        if (!self) return;
        log::info("framework", "{} received: ending the application", signal);
        if (self->exit_request_handler_) {
            self->exit_request_handler_(self->handle());
        } else {
            self->exit(0);
        }
    });
    // Services hear of the loop before the configured windows are created, and the setup step runs
    // after them, so it can look them up. Capturing startup_error by reference works because
    // run_loop returns only after the loop has ended.
    int code = backend_->run_loop([this, &startup_error] {
        startup_trace::mark("loop starting");
        ApplicationHandle app = handle();
        for (auto& service : services_) service->on_loop_started(app);
        for (const WindowConfig& window_config : config_.windows) {
            auto created = create_window(window_config);
            if (!created) {
                startup_error = created.error();
                // exit_loop only ends the loop; the caller gets startup_error instead of the code
                // 101.
                backend_->exit_loop(101);
                return;
            }
        }
        if (setup_) {
            auto setup_result = setup_(app);
            if (!setup_result) {
                startup_error = make_error("error encountered during setup hook: " + setup_result.error_text());
                backend_->exit_loop(101);
                return;
            }
        }
        startup_trace::mark("setup done");
    });
    if (startup_error) return *startup_error;
    return code;
}

// Rejects the call itself when permission is lacking, the service throws or nobody takes the name.
// Otherwise whoever took it owes the answer, which may come later.
void AppCore::invoke(Invocation invocation) {
    const std::string& name = invocation.command;
    if (name.starts_with(kPluginPrefix)) {
        if (!config_.permissions.allows(name, invocation.window_label)) {
            invocation.responder.reject(not_allowed_text(name));
            return;
        }
        // For "plugin:event|listen" the rest is "event|listen" and the bar is at 5, giving key
        // "event" and command "listen". Without a bar the whole rest is the key and the command
        // stays empty.
        std::string rest = name.substr(kPluginPrefix.size());
        auto bar = rest.find('|');
        std::string key = rest.substr(0, bar);
        std::string command = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        bool handled = false;
        // The event bus is tried before the services, so a service registered under the same key
        // receives no calls. Among services, only the first with a matching key is asked.
        if (key == EventService::kKey) {
            handled = EventService::handle(*this, command, invocation);
        } else {
            for (auto& service : services_) {
                if (service->key() == key) {
                    // A service's failure is its caller's error answer, never the end of the program.
                    try {
                        handled = service->handle(command, invocation);
                    } catch (const std::exception& failure) {
                        invocation.responder.reject("Command " + name + " failed: " + failure.what());
                        return;
                    }
                    break;
                }
            }
        }
        if (!handled) invocation.responder.reject(not_found_text(name));
        return;
    }
    if (!command_handler_ || !command_handler_(invocation)) invocation.responder.reject(not_found_text(name));
}

std::optional<Window> AppCore::window(const std::string& label) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return Window(weak_from_this(), it->second);
}

std::vector<Window> AppCore::windows() {
    std::lock_guard lock(windows_mutex_);
    std::vector<Window> list;
    for (const auto& [label, backend] : windows_) list.emplace_back(weak_from_this(), backend);
    return list;
}

// Creations asked for from different threads all run on the loop thread, so two of them cannot
// pass the label check at the same time. The lock is not held across the backend call.
Result<Window> AppCore::create_window(const WindowConfig& config) {
    std::optional<Result<Window>> outcome;
    auto posted = run_on_loop([&] {
        {
            std::lock_guard lock(windows_mutex_);
            if (windows_.contains(config.label)) {
                outcome.emplace(make_error("a window with label `" + config.label + "` already exists"));
                return;
            }
        }
        auto created = backend_->create_window(config);
        if (!created) {
            outcome.emplace(created.error());
            return;
        }
        std::lock_guard lock(windows_mutex_);
        windows_[config.label] = *created;
        window_configs_[config.label] = config;
        outcome.emplace(Window(weak_from_this(), *created));
    });
    if (!posted) return posted.error();
    if (*outcome) startup_trace::mark("window " + config.label + " created");
    return std::move(*outcome);
}

std::optional<WindowConfig> AppCore::window_config(const std::string& label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = window_configs_.find(label);
    if (it == window_configs_.end()) return std::nullopt;
    return it->second;
}

// The event is passed by reference so that the handler can write its answer into it, as with
// close_prevented on a close request.
void AppCore::window_event(const std::string& label, WindowEvent& event) {
    auto found = window(label);
    if (found && window_event_handler_) window_event_handler_(*found, event);
}

// Forgets the listeners as well; otherwise a later window with the same label would receive events
// its own page never asked for.
void AppCore::window_destroyed(const std::string& label) {
    {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
        window_configs_.erase(label);
    }
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(label);
}

// Without a target the event goes to every listening window. The payload is turned into text once,
// before posting, so the caller's reference need not outlive this call.
void AppCore::emit(const std::optional<std::string>& target, const std::string& event, const Json& payload) {
    backend_->observe_emit(target, event, payload);
    // A payload with malformed UTF-8 (a device or window name, say) still goes out, repaired.
    std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Posted, never awaited: callers may hold locks or be the capture thread.
    backend_->post([self = shared_from_this(), target, event, text = std::move(text)] {
        // The list is a copy, so each window is looked up again before delivery in case it has
        // gone since. The lock is released before deliver_event, which may take locks of its own.
        for (const Window& window : self->windows()) {
            if (target && window.label() != *target) continue;
            if (!self->is_listening(window.label(), event)) continue;
            std::shared_ptr<WindowBackend> backend;
            {
                std::lock_guard lock(self->windows_mutex_);
                auto it = self->windows_.find(window.label());
                if (it != self->windows_.end()) backend = it->second;
            }
            if (backend) backend->deliver_event(event, text);
        }
    });
}

uint64_t AppCore::listen(const std::string& label, const std::string& event) {
    std::lock_guard lock(listeners_mutex_);
    uint64_t id = next_listener_id_++;
    listeners_[label][event].insert(id);
    return id;
}

void AppCore::unlisten(const std::string& label, const std::string& event, uint64_t id) {
    std::lock_guard lock(listeners_mutex_);
    auto by_label = listeners_.find(label);
    if (by_label == listeners_.end()) return;
    auto by_event = by_label->second.find(event);
    if (by_event == by_label->second.end()) return;
    by_event->second.erase(id);
    // is_listening tests only whether the event has an entry, so an emptied set must go or the
    // window would still be sent the event.
    if (by_event->second.empty()) by_label->second.erase(by_event);
}

bool AppCore::is_listening(const std::string& label, const std::string& event) const {
    std::lock_guard lock(listeners_mutex_);
    auto by_label = listeners_.find(label);
    return by_label != listeners_.end() && by_label->second.contains(event);
}

std::optional<Tray> AppCore::tray(const std::string& id) {
    std::lock_guard lock(windows_mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return std::nullopt;
    return Tray(weak_from_this(), id, it->second);
}

// Unlike a window label, a tray id may be reused: the new tray takes over the map entry.
Result<Tray> AppCore::create_tray(const TrayConfig& config) {
    std::optional<Result<Tray>> outcome;
    auto posted = run_on_loop([&] {
        auto created = backend_->create_tray(config);
        if (!created) {
            outcome.emplace(created.error());
            return;
        }
        std::lock_guard lock(windows_mutex_);
        trays_[config.id] = *created;
        outcome.emplace(Tray(weak_from_this(), config.id, *created));
    });
    if (!posted) return posted.error();
    if (*outcome) startup_trace::mark("tray " + config.id + " created");
    return std::move(*outcome);
}

// Calls work directly on the loop thread, because waiting there for posted work would block the
// very loop that has to run it. From other threads it posts and waits, so the caller must not hold
// a lock the work needs.
Result<void> AppCore::run_on_loop(const std::function<void()>& work) {
    if (backend_->is_loop_thread()) {
        work();
        return {};
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The promise is shared because std::function needs a copyable callable and a promise can only
    // be moved.
    bool posted = backend_->post([&work, done] {
        work();
        done->set_value();
    });
    if (!posted) return make_error("the event loop is not running");
    try {
        finished.get();
    } catch (const std::future_error&) {
        // The loop ended and dropped the work unrun.
        return make_error("the event loop is not running");
    }
    return {};
}

void AppCore::exit(int code) { backend_->exit_loop(code); }

}  // namespace framework
