/*
 * Collects the parts of an application in one shared AppCore and turns them into a runnable App.
 * Each Builder call hands its argument to the core and returns the builder, so calls can be
 * chained. Register everything before build, because that is where the services are started.
 */
#include "builder.hpp"

#include "core.hpp"

namespace framework {

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

ApplicationHandle App::handle() const { return core_->handle(); }

Result<int> App::run() { return core_->run(); }

Builder::Builder(std::shared_ptr<Backend> backend) : core_(std::make_shared<AppCore>(std::move(backend))) {}

Builder::~Builder() = default;

// The type is the key under which the untyped pointer is found again, so a second value of the
// same type replaces the first.
Builder& Builder::manage_any(std::type_index type, std::shared_ptr<void> value) {
    core_->add_state(type, std::move(value));
    return *this;
}

Builder& Builder::plugin(std::unique_ptr<Service> service) {
    core_->add_service(std::move(service));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    core_->set_command_handler(std::move(handler));
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    core_->set_window_event_handler(std::move(handler));
    return *this;
}

Builder& Builder::setup(SetupStep step) {
    core_->set_setup(std::move(step));
    return *this;
}

Builder& Builder::on_exit_requested(ExitRequestHandler handler) {
    core_->set_exit_request_handler(std::move(handler));
    return *this;
}

Result<std::optional<App>> Builder::build(AppConfig config) {
    auto started = core_->start_services(std::move(config));
    if (!started) return started.error();
    if (*started == ServiceStart::EndProcess) return std::optional<App>();
    return std::optional<App>(App(core_));
}

}  // namespace framework
