/*
 * Answers read-only queries from the application's configuration, the bundle type given at
 * construction and a compile-time version. Each recognised command fills one JSON answer, which is
 * resolved in a single place at the end.
 */
#include "app_service.hpp"

#include "framework/app_handle.hpp"
#include "framework/invocation.hpp"

namespace framework::services {

AppService::AppService(std::optional<std::string> bundle_type) : bundle_type_(std::move(bundle_type)) {}

Result<ServiceStart> AppService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool AppService::handle(const std::string& command, Invocation& invocation) {
    const AppConfig& config = invocation.app.config();
    Json answer;
    if (command == "version") {
        answer = config.version;
    } else if (command == "name") {
        answer = config.product_name;
    } else if (command == "identifier") {
        answer = config.identifier;
    } else if (command == "bundle_type") {
        // An unknown bundle type is answered as an explicit null, so the call still succeeds.
        answer = bundle_type_ ? Json(*bundle_type_) : Json(nullptr);
    } else if (command == "framework_version") {
        answer = ZARN_FRAMEWORK_VERSION;
    } else {
        // Leaves before the responder is used, so an unknown command is not answered here.
        return false;
    }
    invocation.responder.resolve(std::move(answer));
    return true;
}

}  // namespace framework::services
