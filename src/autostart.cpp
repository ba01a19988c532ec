#include "autostart.hpp"

#include "framework/services/autostart/autostart_service.hpp"

namespace app_lib::autostart {

namespace {

framework::AutostartService* service(const framework::ApplicationHandle& app) {
    return app.service<framework::AutostartService>();
}

framework::Error not_registered() { return framework::make_error("the autostart service is not registered"); }

}  // namespace

framework::Result<bool> get_auto_start_enabled(const framework::ApplicationHandle& app) {
    auto* autostart = service(app);
    if (!autostart) return not_registered();
    return autostart->is_enabled();
}

framework::Result<void> set_auto_start_enabled(const framework::ApplicationHandle& app, bool enabled) {
    auto* autostart = service(app);
    if (!autostart) return not_registered();
    // Writing or removing the entry is safe to repeat, so only a state read for certain lets
    // the request be skipped: an unreadable state must not turn into "done" with nothing done.
    auto current = autostart->is_enabled();
    if (current && *current == enabled) return {};
    return enabled ? autostart->enable() : autostart->disable();
}

}  // namespace app_lib::autostart
