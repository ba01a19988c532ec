/*
 * Reports microphone permission from stored consent values, triggers a consent request by briefly
 * capturing from the default input, and opens the sound settings. Accessibility needs no work
 * here: its status keeps the default and both request and settings succeed at once. The probe's
 * outcome is not fed back to the caller, so a later status query has to read the consent store
 * again.
 */
#include "permissions.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "framework/log.hpp"

namespace app_lib::permissions {

namespace {

constexpr const char* kTarget = "app_lib::permissions::windows";
constexpr std::chrono::milliseconds kProbeLength{200};

}  // namespace

// These lower-case names are the serialized form, separate from the log names of `status_name`. A
// value outside the enumerators leaves `json` as it was.
void to_json(framework::Json& json, PermissionStatus status) {
    switch (status) {
        case PermissionStatus::Authorized: json = "authorized"; return;
        case PermissionStatus::Denied: json = "denied"; return;
        case PermissionStatus::NotDetermined: json = "not_determined"; return;
        case PermissionStatus::Restricted: json = "restricted"; return;
    }
}

const char* status_name(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::Authorized: return "Authorized";
        case PermissionStatus::Denied: return "Denied";
        case PermissionStatus::NotDetermined: return "NotDetermined";
        case PermissionStatus::Restricted: return "Restricted";
    }
    return "Authorized";
}

void to_json(framework::Json& json, const PermissionStatuses& statuses) {
    json = framework::Json{{"microphone", statuses.microphone}, {"accessibility", statuses.accessibility}};
}

bool consent_value_is_deny(const std::optional<std::string>& value) {
    // The length test comes first, so the loop stays within the text and longer values such as
    // "denied" are no match.
    if (!value || value->size() != 4) return false;
    static constexpr char kDeny[] = "deny";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = (*value)[i];
        // Folds ASCII capitals only, independent of the locale: 'D' is 68, plus 32 gives 100, 'd'.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != kDeny[i]) return false;
    }
    return true;
}

SettingsLauncher sound_settings_launcher() { return SettingsLauncher{"gnome-control-center", {"sound"}}; }

PermissionStatuses get_permission_statuses(platform::ConsentStore& store) {
    PermissionStatuses statuses;
    // A deny in either scope is enough, and the second is not read once the first denies. A
    // missing or different value leaves the default, Authorized.
    if (consent_value_is_deny(store.microphone_consent("")) ||
        consent_value_is_deny(store.microphone_consent("NonPackaged"))) {
        statuses.microphone = PermissionStatus::Denied;
    }
    framework::log::info(kTarget, "permission snapshot: microphone={}, accessibility=authorized (always on Windows)",
                         status_name(statuses.microphone));
    return statuses;
}

void run_microphone_permission_probe(platform::AudioHost& host) {
    auto device = host.default_input_device();
    if (!device) return;
    auto config = device->default_input_config();
    if (!config) return;
    // Takes the device's own channel count and rate but asks for F32 samples, whatever format its
    // default names.
    platform::StreamConfig probe{config->channels, config->sample_rate, platform::SampleFormat::F32};
    auto stream = device->build_input_stream(
        probe, [](const platform::CaptureBuffer&) {},
        [](const platform::CaptureStreamError& error) {
            framework::log::warn(kTarget, "mic permission probe error: {}", error.description);
        });
    if (!stream) return;
    (void)(*stream)->play();  // a stream that does not start still counts as asked
    std::this_thread::sleep_for(kProbeLength);
    // Destroying the stream stops the capture and joins its thread, so no callback runs after
    // this.
    stream->reset();
    framework::log::info(kTarget, "microphone permission probe completed");
}

framework::Result<void> request_permission(std::shared_ptr<platform::AudioHost> host, PermissionKind permission) {
    if (permission == PermissionKind::Accessibility) return {};
    framework::log::info(kTarget,
                         "requesting microphone access: opening the default input briefly so the system can ask for "
                         "consent");
    try {
        // The thread owns a share of the host, which keeps it alive through the probe. Success
        // means only that the thread started, not that consent was given.
        std::thread([host = std::move(host)] { run_microphone_permission_probe(*host); }).detach();
    } catch (const std::system_error& error) {
        return framework::make_error(std::string("Failed to start the microphone permission probe: ") + error.what());
    }
    return {};
}

void open_permission_settings(platform::ProcessLauncher& launcher, PermissionKind permission,
                              std::function<void(framework::Result<void>)> done) {
    if (permission == PermissionKind::Accessibility) return done({});
    const SettingsLauncher settings = sound_settings_launcher();
    launcher.start(settings.program, settings.arguments, [done = std::move(done)](framework::Result<int> status) {
        // Two failures are told apart: no exit status at all, with the cause appended, and a
        // program that ended with a non-zero status.
        if (!status) return done(framework::make_error("Failed to open Windows Settings: " + status.error_text()));
        if (*status != 0) return done(framework::make_error("Failed to open Windows Settings"));
        done({});
    });
}

}  // namespace app_lib::permissions
