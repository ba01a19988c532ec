#pragma once
// Microphone and accessibility permission: the state the web UI shows, the short probe that
// makes the system ask for consent, and the system's sound settings.
#include <functional>
#include <string>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "platform/audio_host.hpp"
#include "platform/consent_store.hpp"
#include "platform/process_launcher.hpp"
#include "shared_types.hpp"

namespace app_lib::permissions {

using app_lib::PermissionKind;
enum class PermissionStatus { Authorized, Denied, NotDetermined, Restricted };

void to_json(framework::Json& json, PermissionStatus status);
// The member name the log uses: "Authorized", "Denied", ...
const char* status_name(PermissionStatus status);

struct PermissionStatuses {
    PermissionStatus microphone = PermissionStatus::Authorized;
    PermissionStatus accessibility = PermissionStatus::Authorized;
};
void to_json(framework::Json& json, const PermissionStatuses& statuses);

// True for a stored "deny" in any ASCII letter case, and nothing else.
bool consent_value_is_deny(const std::optional<std::string>& value);

// The program on this system that opens its sound settings, with its arguments.
struct SettingsLauncher {
    std::string program;
    std::vector<std::string> arguments;
};
SettingsLauncher sound_settings_launcher();

// --- command bodies ---
PermissionStatuses get_permission_statuses(platform::ConsentStore& store);
// Starts the probe on a detached thread and returns at once; the host must outlive the probe.
framework::Result<void> request_permission(std::shared_ptr<platform::AudioHost> host, PermissionKind permission);
// Opens the sound settings for the microphone (nothing for accessibility); `done` gets the
// outcome once the settings program has ended.
void open_permission_settings(platform::ProcessLauncher& launcher, PermissionKind permission,
                              std::function<void(framework::Result<void>)> done);

// The probe's body: opens the default input for 200 ms and closes it again.
void run_microphone_permission_probe(platform::AudioHost& host);

}  // namespace app_lib::permissions
