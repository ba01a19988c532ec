#pragma once
// Starting the application when the user signs in: an XDG autostart desktop entry for the
// running executable. An entry the user switched off (Hidden=true, or the desktop's own
// "X-GNOME-Autostart-enabled=false") counts as disabled; enabling rewrites it switched on.
// The entry runs as the user at every sign-in, so it and its folder are the user's alone: the
// folders made for it are 0700, the entry 0600 and written through a new file of a unique name
// (never through a link planted beside it), whatever the umask; an entry that others could
// have changed is not read as the user's choice. A link at the entry's name is never followed:
// it reads as no entry, and enabling replaces it with our own file.
#include <filesystem>
#include <string>

#include "framework/result.hpp"
#include "framework/service.hpp"

namespace framework {

class AutostartService : public Service {
public:
    // `entry_name` names the entry ("ZARN Voice"); `identifier` names its file.
    AutostartService(std::string entry_name, std::string identifier);

    std::string key() const override { return "autostart"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    // No window may call the service; the application's own commands use it directly.
    bool handle(const std::string& command, Invocation& invocation) override;

    Result<bool> is_enabled() const;
    Result<void> enable() const;
    Result<void> disable() const;

    // $XDG_CONFIG_HOME/autostart/<identifier>.desktop
    Result<std::filesystem::path> entry_path() const;

private:
    std::string entry_name_;
    std::string identifier_;
};

// The Exec value that starts `executable` with no arguments, quoted by the desktop-entry rules.
std::string desktop_exec_value(const std::string& executable);

}  // namespace framework
