/*
 * Holds the factory until start, builds the clipboard with it there, and shares that object with
 * callers that reach it through the application handle.
 */
#include "clipboard_service.hpp"

#include <utility>

namespace framework {

ClipboardService::ClipboardService(Factory factory) : factory_(std::move(factory)) {}

Result<ServiceStart> ClipboardService::start(const ApplicationHandle& app) {
    clipboard_ = factory_(app);
    if (!clipboard_) return make_error("failed to set up the clipboard");
    return ServiceStart::Continue;
}

bool ClipboardService::handle(const std::string& command, Invocation& invocation) {
    (void)command, (void)invocation;
    return false;
}

// Also null while the service is registered but not started, so the result needs a check.
std::shared_ptr<Clipboard> application_clipboard(const ApplicationHandle& app) {
    auto* service = app.service<ClipboardService>();
    return service ? service->clipboard() : nullptr;
}

}  // namespace framework
