#pragma once
// The app-information service (key "app"): what the application's configuration says about it.
//
// Bridge commands ("plugin:app|<command>"); none takes arguments:
//   version           -> string, the application's version ("1.3.3")
//   name              -> string, the product name
//   identifier        -> string, the application identifier
//   bundle_type       -> string naming the package the application was installed from
//                        ("deb", "appimage", ...), or null when not known
//   framework_version -> string, the version of this desktop framework
#include <optional>
#include <string>

#include "framework/service.hpp"

namespace framework::services {

class AppService : public Service {
public:
    explicit AppService(std::optional<std::string> bundle_type = std::nullopt);

    std::string key() const override { return "app"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

private:
    std::optional<std::string> bundle_type_;
};

}  // namespace framework::services
