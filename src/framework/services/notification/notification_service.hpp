#pragma once
// The notification service (key "notification"). It is registered so the application's
// services stand in their fixed order, and offers no bridge commands: no window is granted
// any, and the native half shows its notices in its own small windows instead.
#include <string>

#include "framework/service.hpp"

namespace framework::services {

class NotificationService : public Service {
public:
    NotificationService() = default;

    std::string key() const override { return "notification"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    // Always false: every call is answered as not found.
    bool handle(const std::string& command, Invocation& invocation) override;
};

}  // namespace framework::services
