/*
 * Starts without doing any work and declines each command, so neither method touches its
 * arguments.
 */
#include "notification_service.hpp"

namespace framework::services {

Result<ServiceStart> NotificationService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool NotificationService::handle(const std::string&, Invocation&) { return false; }

}  // namespace framework::services
