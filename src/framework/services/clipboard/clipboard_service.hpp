#pragma once
// The "clipboard" platform service. It answers no bridge command of its own: the pages reach
// the clipboard only through the application's commands, which use clipboard().
#include <functional>
#include <memory>
#include <string>

#include "../../app_handle.hpp"
#include "../../service.hpp"
#include "clipboard.hpp"

namespace framework {

class ClipboardService : public Service {
public:
    // Builds the clipboard once the application exists (when the service starts).
    using Factory = std::function<std::shared_ptr<Clipboard>(const ApplicationHandle&)>;

    explicit ClipboardService(Factory factory);

    std::string key() const override { return "clipboard"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

    // Null before the service started.
    std::shared_ptr<Clipboard> clipboard() const { return clipboard_; }

private:
    Factory factory_;
    std::shared_ptr<Clipboard> clipboard_;
};

// The clipboard of a running application; null when no clipboard service was registered.
std::shared_ptr<Clipboard> application_clipboard(const ApplicationHandle& app);

}  // namespace framework
