/*
 * Answers the caller first and then ends or restarts the application through its handle; handle()
 * returns true once it has answered, even with a rejection, and false for a command it does not
 * know.
 */
#include "process_service.hpp"

#include <cstdint>
#include <limits>

#include "../arguments.hpp"
#include "framework/app_handle.hpp"

namespace framework::services {

Result<ServiceStart> ProcessService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool ProcessService::handle(const std::string& command, Invocation& invocation) {
    if (command == "exit") {
        Arguments args(invocation);
        int64_t code = 0;
        if (args.has("code")) {
            auto given = args.integer("code");
            // The range is checked on the 64-bit value, before the narrowing cast below:
            // 2147483648 is rejected instead of wrapping to a negative code.
            if (!given || *given < std::numeric_limits<int32_t>::min() || *given > std::numeric_limits<int32_t>::max()) {
                invocation.responder.reject(args.invalid("code", "a 32-bit integer").message);
                return true;
            }
            code = *given;
        }
        invocation.responder.resolve(nullptr);
        invocation.app.exit(static_cast<int>(code));
        return true;
    }
    if (command == "restart") {
        invocation.responder.resolve(nullptr);
        invocation.app.restart();
        return true;
    }
    return false;
}

}  // namespace framework::services
