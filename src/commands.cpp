#include "commands.hpp"

#include <functional>
#include <string>
#include <unordered_map>

#include "autostart.hpp"
#include "command_dispatch.hpp"
#include "escape_cancel.hpp"
#include "escape_cancel_notification.hpp"
#include "external_url.hpp"
#include "hotkey/binding_commands.hpp"
#include "hotkey/hook_triggers.hpp"
#include "permission_restart_notification.hpp"
#include "recording_overlay/commands.hpp"
#include "runtime_info.hpp"
#include "transcription_notification.hpp"
#include "tray.hpp"
#include "voice_relay_diagnostics.hpp"

namespace app_lib::commands {

namespace {

using framework::ApplicationHandle;
using framework::Json;

enum class Runs {
    Call,  // on the thread that delivers the call (the event-loop thread)
    Task,  // on the asynchronous worker pool; the caller does not wait
};

struct Command {
    std::string_view name;
    Runs runs;
    std::function<void(Invocation&)> run;
};

using Text = Arg<TextArg>;
using OptionalText = Arg<OptionalTextArg>;
using Boolean = Arg<BooleanArg>;
using OptionalBoolean = Arg<OptionalBooleanArg>;
using Number = Arg<NumberArg>;
using OptionalNumber = Arg<OptionalNumberArg>;
using OptionalUnsigned = Arg<OptionalUnsignedArg>;
using Bytes = Arg<BytesArg>;
using Permission = Arg<PermissionKindArg>;
using Status = Arg<TrayStatusArg>;
using Region = Arg<HitRegionArg>;
using RelayEvent = Arg<voice_relay_diagnostics::EventArg>;

// A command whose body comes with a later part of the application: its arguments are decoded
// as the table says, then it answers that it is not available.
void not_available(const Invocation& call) { call.responder.reject(call.command + " is not available yet"); }

template <class... Kinds>
std::function<void(Invocation&)> pending(Arg<Kinds>... args) {
    return [args...](Invocation& call) {
        with_args(call, [&call](auto&&...) { not_available(call); }, args...);
    };
}

void open_external_url(Invocation& call) {
    with_args(
        call,
        [&call](std::string url) {
            if (auto refused = external_url::refusal(url)) {
                call.responder.reject(*refused);
                return;
            }
            auto launcher = take_state<platform::ProcessLauncher>(call, "launcher");
            if (!launcher) return;
            // The opener may take a while to start a browser: wait for it off the event loop.
            call.app.spawn([call, launcher, url = std::move(url)] { answer(call, external_url::launch(*launcher, url)); });
        },
        Text{"url"});
}

void set_recording_trigger(Invocation& call) {
    auto state = take_state<hotkey::HotkeyState>(call, "state");
    if (!state) return;
    with_args(
        call,
        [&call, &state](std::string trigger, std::string shortcut) {
            answer(call, hotkey::set_recording_trigger(call.app, *state, trigger, shortcut));
        },
        Text{"recordingTrigger"}, Text{"shortcut"});
}

void set_action_trigger(Invocation& call) {
    auto state = take_state<hotkey::HotkeyState>(call, "state");
    if (!state) return;
    with_args(
        call,
        [&call, &state](std::string action, std::string trigger, std::string shortcut) {
            answer(call, hotkey::set_action_trigger(call.app, *state, action, trigger, shortcut));
        },
        Text{"actionId"}, Text{"recordingTrigger"}, Text{"shortcut"});
}

const std::vector<Command>& table() {
    static const std::vector<Command> commands = {
        // Recording, audio files and permissions.
        {"start_recording", Runs::Task, pending(OptionalBoolean{"streamPcm"}, OptionalText{"deviceName"})},
        {"stop_recording", Runs::Task, pending()},
        {"cancel_recording", Runs::Task, pending()},
        {"is_recording_active", Runs::Call, pending()},
        {"list_input_devices", Runs::Call, pending()},
        {"get_lid_mic_state", Runs::Call,
         [](Invocation& call) { answer_value(call, runtime_info::get_lid_mic_state()); }},
        {"log_recording_diagnostics", Runs::Call,
         pending(Number{"durationSecs"}, OptionalNumber{"peakDb"}, Boolean{"isSilent"}, Text{"reason"})},
        {"read_recording_file", Runs::Call, pending(Text{"filePath"})},
        {"delete_recording_file", Runs::Call, pending(Text{"filePath"})},
        {"write_dictation_audio", Runs::Call, pending(Text{"entryId"}, Bytes{"audioBytes"})},
        {"read_dictation_audio", Runs::Call, pending(Text{"entryId"})},
        {"delete_dictation_audio", Runs::Call, pending(Text{"entryId"})},
        {"persist_dictation_audio", Runs::Call, pending(Text{"entryId"}, Text{"sourceFilePath"})},
        {"get_dictation_audio_path", Runs::Call, pending(Text{"entryId"})},
        {"get_permission_statuses", Runs::Call, pending()},
        {"request_permission", Runs::Call, pending(Permission{"permission"})},
        {"open_permission_settings", Runs::Call, pending(Permission{"permission"})},

        // Hotkeys, paste and text context.
        {"set_recording_trigger", Runs::Call, set_recording_trigger},
        {"set_action_trigger", Runs::Call, set_action_trigger},
        {"ensure_hotkey_modifier_listener", Runs::Call,
         [](Invocation& call) {
             auto state = take_state<hotkey::HotkeyState>(call, "state");
             if (state) answer(call, hotkey::ensure_hotkey_modifier_listener(call.app, *state));
         }},
        {"enable_escape_cancel", Runs::Call,
         [](Invocation& call) {
             escape_cancel::enable_escape_cancel(call.app);
             call.responder.resolve(nullptr);
         }},
        {"disable_escape_cancel", Runs::Call,
         [](Invocation& call) {
             escape_cancel::disable_escape_cancel(call.app);
             call.responder.resolve(nullptr);
         }},
        {"paste_at_cursor", Runs::Task, pending(Text{"text"})},
        {"get_paste_diagnostics", Runs::Task, pending()},
        {"copy_to_clipboard", Runs::Task, pending(Text{"text"})},
        {"get_surrounding_text", Runs::Task, pending()},
        {"is_focused_on_input_field", Runs::Task, pending()},
        {"is_frontmost_app_chromium_browser", Runs::Task, [](Invocation& call) { answer_value(call, false); }},
        {"is_frontmost_app_chromium_based", Runs::Task, [](Invocation& call) { answer_value(call, false); }},

        // Windows, tray and shell.
        {"hide_escape_cancel_notification", Runs::Call,
         [](Invocation& call) { answer(call, escape_cancel_notification::hide_escape_cancel_notification(call.app)); }},
        {"set_recording_overlay_mode", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](std::string mode) { answer(call, recording_overlay::set_recording_overlay_mode(call.app, mode)); },
                 Text{"mode"});
         }},
        {"set_recording_overlay_visible", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](bool visible, std::optional<std::string> mode) {
                     answer(call, recording_overlay::set_recording_overlay_visible(call.app, visible, mode));
                 },
                 Boolean{"visible"}, OptionalText{"mode"});
         }},
        {"show_transcription_notification", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](std::string text, std::optional<std::string> title, std::optional<bool> copyable,
                         std::optional<uint64_t> auto_hide_ms) {
                     answer(call, transcription_notification::show_transcription_notification(call.app, text, title,
                                                                                              copyable, auto_hide_ms));
                 },
                 Text{"text"}, OptionalText{"title"}, OptionalBoolean{"copyable"}, OptionalUnsigned{"autoHideMs"});
         }},
        {"hide_transcription_notification", Runs::Call,
         [](Invocation& call) { answer(call, transcription_notification::hide_transcription_notification(call.app)); }},
        {"dismiss_transcription_notification", Runs::Call,
         [](Invocation& call) {
             answer(call, transcription_notification::dismiss_transcription_notification(call.app));
         }},
        {"copy_transcription_notification_text", Runs::Call, pending(Text{"text"})},
        {"set_transcription_notification_click_regions", Runs::Call,
         [](Invocation& call) {
             // The regions are decoded for their errors and then dropped: this platform has no
             // use for them.
             with_args(call, [&call](HitRegion, HitRegion) { call.responder.resolve(nullptr); }, Region{"copy"},
                       Region{"dismiss"});
         }},
        {"show_permission_restart_notification", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](PermissionKind permission) {
                     answer(call, permission_restart_notification::show_permission_restart_notification(
                                      call.app, std::string(to_string(permission))));
                 },
                 Permission{"permission"});
         }},
        {"hide_permission_restart_notification", Runs::Call,
         [](Invocation& call) {
             answer(call, permission_restart_notification::hide_permission_restart_notification(call.app));
         }},
        {"set_tray_status", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](TrayStatus status) { answer(call, tray::set_tray_status(call.app, status)); },
                 Status{"status"});
         }},
        {"set_auto_start_enabled", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](bool enabled) { answer(call, autostart::set_auto_start_enabled(call.app, enabled)); },
                 Boolean{"enabled"});
         }},
        {"get_auto_start_enabled", Runs::Call,
         [](Invocation& call) { answer(call, autostart::get_auto_start_enabled(call.app)); }},
        {"get_desktop_runtime_info", Runs::Call,
         [](Invocation& call) { answer_value(call, runtime_info::get_desktop_runtime_info()); }},
        {"log_voice_relay_diagnostics", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](voice_relay_diagnostics::VoiceRelayDiagnosticEvent event) {
                     answer(call, voice_relay_diagnostics::log_voice_relay_diagnostics(event));
                 },
                 RelayEvent{"event"});
         }},
        {"open_external_url", Runs::Call, open_external_url},
    };
    return commands;
}

const std::unordered_map<std::string_view, const Command*>& index() {
    static const auto by_name = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (const Command& command : table()) map.emplace(command.name, &command);
        return map;
    }();
    return by_name;
}

}  // namespace

bool dispatch_command(Invocation& call) {
    auto found = index().find(call.command);
    if (found == index().end()) return false;
    const Command& command = *found->second;
    if (command.runs == Runs::Call) {
        command.run(call);
    } else {
        // Detached: the task owns the call and answers it when its body finishes.
        call.app.spawn([run = command.run, task_call = call]() mutable { run(task_call); });
    }
    return true;
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const Command& command : table()) names.push_back(command.name);
    return names;
}

}  // namespace app_lib::commands
