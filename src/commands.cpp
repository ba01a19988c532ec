/*
 * Finds the code for a command name, runs it and gets its answer back to the caller.
 * `dispatch_command` looks the name up in an index over a static table, then runs the entry at
 * once on the calling thread or in a spawned task, both times inside `run_answering_exceptions`.
 * An entry usually decodes its arguments with `with_args`, fetches managed state with `take_state`
 * and hands the outcome to `answer`. Those first two reject the call themselves when they fail, so
 * the entry then simply stops. Table and index are built once, on first use, and only read
 * afterwards.
 */
#include "commands.hpp"

#include <exception>
#include <functional>
#include <string>
#include <unordered_map>

#include "audio/files.hpp"
#include "audio/mod.hpp"
#include "autostart.hpp"
#include "clipboard/clipboard_snapshot.hpp"
#include "clipboard/delivery_decision.hpp"
#include "clipboard/paste.hpp"
#include "command_dispatch.hpp"
#include "context/window_permissions.hpp"
#include "escape_cancel.hpp"
#include "escape_cancel_notification.hpp"
#include "framework/log.hpp"
#include "framework/permissions.hpp"
#include "framework/services/global_shortcut/global_shortcut_service.hpp"
#include "external_url.hpp"
#include "page_starts.hpp"
#include "hotkey/binding_commands.hpp"
#include "hotkey/hook_triggers.hpp"
#include "hotkey/trigger_suspension.hpp"
#include "permission_restart_notification.hpp"
#include "permissions.hpp"
#include "recording_overlay/commands.hpp"
#include "runtime_info.hpp"
#include "surrounding_text.hpp"
#include "transcription_notification.hpp"
#include "tray.hpp"
#include "voice_relay_diagnostics.hpp"

namespace app_lib::commands {

namespace {

// Declared this early because `start_recording` spawns its own task and needs the same handling of
// exceptions as the dispatcher.
void run_answering_exceptions(const std::function<void(Invocation&)>& run, Invocation& call);

using framework::ApplicationHandle;
using framework::Json;

// Decides what a slow body holds up. A `Call` entry keeps the event loop from other work until it
// returns, so anything that waits belongs in `Task` or has to answer later from a callback.
enum class Runs {
    Call,  // on the thread that delivers the call (the event-loop thread)
    Task,  // on the asynchronous worker pool; the caller does not wait
};

// `name` is a view and the table fills it from string literals, which live as long as the program.
// `run` has to answer the call on each path it takes, now or later; the dispatcher answers in its
// place only when it throws.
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

// The outer lambda may hold `call` by reference, because `with_args` runs it before returning. The
// callback given to `launch` takes a copy instead, since it can run after this function has ended
// and the caller's `call` is gone.
void open_external_url(Invocation& call) {
    with_args(
        call,
        [&call](std::string url) {
            // The address is judged before the launcher is fetched, so a refused one starts no
            // process and is answered with the refusal's own text.
            if (auto refused = external_url::refusal(url)) {
                call.responder.reject(*refused);
                return;
            }
            auto launcher = take_state<platform::ProcessLauncher>(call, "launcher");
            // `take_state` has already rejected the call when it returns null. Answering here as
            // well would give the call two answers; the same holds for each null check after
            // `take_state` below.
            if (!launcher) return;
            // Answered when the opener ends; nothing waits for it meanwhile.
            external_url::launch(*launcher, url, [call](framework::Result<void> outcome) { answer(call, outcome); });
        },
        Text{"url"});
}

// Called on the event-loop thread, which also handles the end of a page: the count of the main
// page's ends read here tells the start, run on the worker pool, whether the page that asked for
// it went away meanwhile.
void start_recording(Invocation& call) {
    // Has to be read before the spawn. If the count is 3 now and the page ends while the task is
    // still queued, the task must pass on 3; reading it inside the task would give 4 and hide that
    // the page went away.
    const uint64_t page_ends = page_recovery::main_page_ends(call.app);
    // Holds the count by value, because the task runs after this function's locals are gone. The
    // arguments are decoded inside the task too, so a wrong `deviceName` is rejected from the
    // worker.
    auto start = [page_ends](Invocation& task_call) {
        with_args(
            task_call,
            [&task_call, page_ends](std::optional<bool> stream_pcm, std::optional<std::string> device_name) {
                // The shared pointer keeps the audio state alive for the whole start, even if the
                // application lets go of it meanwhile.
                auto state = take_state<audio::AudioState>(task_call, "state");
                if (!state) return;
                answer(task_call, page_recovery::start_recording_for_page(task_call.app, *state,
                                                                          stream_pcm.value_or(false), device_name,
                                                                          page_ends));
            },
            OptionalBoolean{"streamPcm"}, OptionalText{"deviceName"});
    };
    // The dispatcher's guard covers this function only up to its return, so the task brings its
    // own; without it an exception in the start would escape on the worker. The lambda is
    // `mutable` because the guard takes the copied call by non-const reference.
    call.app.spawn([start, task_call = call]() mutable { run_answering_exceptions(start, task_call); });
}

void open_permission_settings(Invocation& call) {
    with_args(
        call,
        [&call](PermissionKind permission) {
            // Only the microphone has a settings program to open here. Another valid kind is
            // answered with null, as a success, so the page sees no error for it; an unknown kind
            // has already failed in decoding.
            if (permission != PermissionKind::Microphone) {
                call.responder.resolve(nullptr);
                return;
            }
            // Fetched only on the path that starts a program, so the answer for other kinds does
            // not depend on a managed launcher.
            auto launcher = take_state<platform::ProcessLauncher>(call, "launcher");
            if (!launcher) return;
            // The settings program may stay up until the user closes it: answered when it ends,
            // and nothing waits for it meanwhile.
            permissions::open_permission_settings(*launcher, permission,
                                                  [call](framework::Result<void> outcome) { answer(call, outcome); });
        },
        Permission{"permission"});
}

// The grabbed shortcut keys, whose grab may hide the focused element for a moment; null when the
// program runs without the global-shortcut service.
const framework::global_shortcut::HeldShortcutKeys* shortcut_keys(const ApplicationHandle& app) {
    // The result points at an object reached through the service and is not owned by the caller.
    // It is meant for use during one command and should not be stored.
    auto* service = app.service<framework::global_shortcut::GlobalShortcutService>();
    return service ? &service->held_keys() : nullptr;
}

// The state is fetched before the arguments are decoded, so a missing state is the error reported
// even when the arguments are wrong too. The lambda can refer to the local `state` because
// `with_args` calls it before returning.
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
    // Lambda parameters and argument keys are matched by position. All three are strings here, so
    // the compiler would not notice a swapped pair: keep both lists in the same order when
    // changing either.
    with_args(
        call,
        [&call, &state](std::string action, std::string trigger, std::string shortcut) {
            answer(call, hotkey::set_action_trigger(call.app, *state, action, trigger, shortcut));
        },
        Text{"actionId"}, Text{"recordingTrigger"}, Text{"shortcut"});
}

// To add a command, add an entry here; the index and `command_names` both follow from this list.
// The static is initialized once, even if several threads ask first at the same time. It must stay
// unchanged afterwards, because the index keeps pointers to its elements.
const std::vector<Command>& table() {
    static const std::vector<Command> commands = {
        // Recording, audio files and permissions.
        {"start_recording", Runs::Call, start_recording},
        {"stop_recording", Runs::Task,
         [](Invocation& call) {
             // Runs on a worker, so the event loop goes on while the recording is being stopped.
             // The dispatcher itself sets no order between this task and a cancel or start sent
             // close to it.
             if (auto state = take_state<audio::AudioState>(call, "state")) answer(call, audio::stop_recording(*state));
         }},
        {"cancel_recording", Runs::Task,
         [](Invocation& call) {
             if (auto state = take_state<audio::AudioState>(call, "state")) answer(call, audio::cancel_recording(*state));
         }},
        {"is_recording_active", Runs::Call,
         [](Invocation& call) {
             if (auto state = take_state<audio::AudioState>(call, "state")) answer(call, audio::is_recording_active(*state));
         }},
        {"list_input_devices", Runs::Call,
         [](Invocation& call) {
             if (auto host = take_state<platform::AudioHost>(call, "host")) answer(call, audio::list_input_devices(*host));
         }},
        {"get_lid_mic_state", Runs::Call,
         [](Invocation& call) { answer_value(call, runtime_info::get_lid_mic_state()); }},
        {"log_recording_diagnostics", Runs::Call,
         [](Invocation& call) {
             // `peakDb` may be left out or null and then reaches the log as an empty optional, not
             // as 0. The other three keys are required, and a missing one means that nothing is
             // logged.
             with_args(
                 call,
                 [&call](float duration_secs, std::optional<float> peak_db, bool is_silent, std::string reason) {
                     audio::log_recording_diagnostics(duration_secs, peak_db, is_silent, reason);
                     // Answered by hand with null, as nothing from the log call is passed on to
                     // the page.
                     call.responder.resolve(nullptr);
                 },
                 Number{"durationSecs"}, OptionalNumber{"peakDb"}, Boolean{"isSilent"}, Text{"reason"});
         }},
        {"read_recording_file", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](std::string path) { answer(call, audio::read_recording_file(call.app, path)); },
                 Text{"filePath"});
         }},
        {"delete_recording_file", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](std::string path) { answer(call, audio::delete_recording_file(call.app, path)); },
                 Text{"filePath"});
         }},
        {"write_dictation_audio", Runs::Call,
         [](Invocation& call) {
             // The audio arrives as a JSON array of numbers. One element outside 0..255 rejects
             // the whole call before any audio code runs, so no partial data is handed on.
             with_args(
                 call,
                 [&call](std::string entry_id, std::vector<uint8_t> bytes) {
                     answer(call, audio::write_dictation_audio(call.app, entry_id, bytes));
                 },
                 Text{"entryId"}, Bytes{"audioBytes"});
         }},
        {"read_dictation_audio", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](std::string entry_id) { answer(call, audio::read_dictation_audio(call.app, entry_id)); },
                 Text{"entryId"});
         }},
        {"delete_dictation_audio", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call, [&call](std::string entry_id) { answer(call, audio::delete_dictation_audio(call.app, entry_id)); },
                 Text{"entryId"});
         }},
        {"persist_dictation_audio", Runs::Call,
         [](Invocation& call) {
             // Two strings matched by position: the entry id comes first, then the path of the
             // source file.
             with_args(
                 call,
                 [&call](std::string entry_id, std::string source) {
                     answer(call, audio::persist_dictation_audio(call.app, entry_id, source));
                 },
                 Text{"entryId"}, Text{"sourceFilePath"});
         }},
        {"get_dictation_audio_path", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](std::string entry_id) { answer(call, audio::get_dictation_audio_path(call.app, entry_id)); },
                 Text{"entryId"});
         }},
        {"get_permission_statuses", Runs::Call,
         [](Invocation& call) {
             if (auto store = take_state<platform::ConsentStore>(call, "store")) {
                 // `answer_value` takes a plain value, where `answer` takes a result that may hold
                 // an error. With this one the only ways to fail are the missing store and an
                 // exception.
                 answer_value(call, permissions::get_permission_statuses(*store));
             }
         }},
        {"request_permission", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](PermissionKind permission) {
                     if (auto host = take_state<platform::AudioHost>(call, "host")) {
                         // The shared pointer itself is passed on, not the object behind it as in
                         // most entries, so the callee can keep the host alive beyond this call if
                         // it needs to.
                         answer(call, permissions::request_permission(host, permission));
                     }
                 },
                 Permission{"permission"});
         }},
        {"open_permission_settings", Runs::Call, open_permission_settings},

        // Hotkeys, paste and text context.
        {"set_recording_trigger", Runs::Call, set_recording_trigger},
        {"set_action_trigger", Runs::Call, set_action_trigger},
        {"ensure_hotkey_modifier_listener", Runs::Call,
         [](Invocation& call) {
             auto state = take_state<hotkey::HotkeyState>(call, "state");
             if (state) answer(call, hotkey::ensure_hotkey_modifier_listener(call.app, *state));
         }},
        {"set_hotkey_triggers_suspended", Runs::Call,
         [](Invocation& call) {
             // Holding every trigger off is the main page's, while it captures a hotkey (and
             // the suspension ends with that page); no other window may, as with a service
             // command its permissions do not grant.
             if (call.window_label != context::kMainWindow) {
                 // Comes before the state and the arguments are looked at, so another window gets
                 // this answer whatever it sent, and the triggers stay as they were.
                 call.responder.reject(framework::not_allowed_text(call.command));
                 return;
             }
             auto state = take_state<hotkey::HotkeyState>(call, "state");
             if (!state) return;
             with_args(
                 call,
                 [&call, &state](bool suspended) { answer(call, hotkey::set_triggers_suspended(call.app, *state, suspended)); },
                 Boolean{"suspended"});
         }},
        {"enable_escape_cancel", Runs::Call,
         [](Invocation& call) {
             // Nothing is taken back from this call, so the page is told of a success unless it
             // throws, in which case the guard around the entry answers with an error. Disabling
             // works the same way.
             escape_cancel::enable_escape_cancel(call.app);
             call.responder.resolve(nullptr);
         }},
        {"disable_escape_cancel", Runs::Call,
         [](Invocation& call) {
             escape_cancel::disable_escape_cancel(call.app);
             call.responder.resolve(nullptr);
         }},
        {"paste_at_cursor", Runs::Task,
         [](Invocation& call) {
             // A `Task`, because a paste may have to wait for the user's own keys to come up, and
             // the event loop must not stand still for that long.
             with_args(
                 call,
                 [&call](std::string text) {
                     auto desktop = take_state<clipboard::DesktopAccess>(call, "desktop");
                     // A null from `shortcut_keys` is a valid argument: in the wait for the user's
                     // keys it means that only the modifiers are asked about.
                     if (desktop) answer(call, clipboard::paste_text(call.app, *desktop, text, shortcut_keys(call.app)));
                 },
                 Text{"text"});
         }},
        {"get_paste_diagnostics", Runs::Task,
         [](Invocation& call) { answer_value(call, clipboard::get_paste_diagnostics()); }},
        {"copy_to_clipboard", Runs::Task,
         [](Invocation& call) {
             // This entry copies on a worker, while the notification's copy command further down
             // calls the same function on the event-loop thread. A change to
             // `copy_text_to_clipboard` has to work from both.
             with_args(
                 call, [&call](std::string text) { answer(call, clipboard::copy_text_to_clipboard(call.app, text)); },
                 Text{"text"});
         }},
        {"log_delivery_decision", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](std::string outcome, std::optional<std::string> reason) {
                     // `reason` stays an optional all the way, so an absent reason is passed on as
                     // absent and not as an empty text.
                     answer(call, clipboard::log_delivery_decision(outcome, reason));
                 },
                 Text{"outcome"}, OptionalText{"reason"});
         }},
        {"get_surrounding_text", Runs::Task,
         [](Invocation& call) {
             auto desktop = take_state<clipboard::DesktopAccess>(call, "desktop");
             if (desktop) answer_value(call, surrounding_text::read_surrounding_text(*desktop, shortcut_keys(call.app)));
         }},
        {"is_focused_on_input_field", Runs::Task,
         [](Invocation& call) {
             auto desktop = take_state<clipboard::DesktopAccess>(call, "desktop");
             if (desktop) {
                 // Gets the shortcut keys because a grab can hide the focused element for a
                 // moment, which could otherwise pass for having no input field in focus.
                 answer_value(call, surrounding_text::focused_element_accepts_text(*desktop, shortcut_keys(call.app)));
             }
         }},
        {"is_frontmost_app_chromium_browser", Runs::Task,
         [](Invocation& call) { answer_value(call, surrounding_text::is_frontmost_app_chromium_browser()); }},
        {"is_frontmost_app_chromium_based", Runs::Task,
         [](Invocation& call) { answer_value(call, surrounding_text::is_frontmost_app_chromium_based()); }},

        // Windows, tray and shell.
        {"hide_escape_cancel_notification", Runs::Call,
         [](Invocation& call) { answer(call, escape_cancel_notification::hide_escape_cancel_notification(call.app)); }},
        {"set_recording_overlay_mode", Runs::Call,
         [](Invocation& call) {
             // Decoding checks only that the mode is a string. Whether it names a known mode is
             // left to the overlay code, whose result is what the page gets.
             with_args(
                 call,
                 [&call](std::string mode) { answer(call, recording_overlay::set_recording_overlay_mode(call.app, mode)); },
                 Text{"mode"});
         }},
        {"set_recording_overlay_visible", Runs::Call,
         [](Invocation& call) {
             // `mode` may be left out, so {"visible": false} alone is a complete call.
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
                     // The optionals are passed on without defaults, so the notification code can
                     // tell `copyable` left out from `copyable` false. For `autoHideMs`, 5000
                     // arrives as 5000, null as no value, and 1.5 or -1 rejects the call before
                     // anything is shown.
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
        {"copy_transcription_notification_text", Runs::Call,
         [](Invocation& call) {
             with_args(
                 call,
                 [&call](std::string text) {
                     // The notification code receives the copying as a function. That function
                     // refers to `call`, so it may be used only until this body returns and must
                     // not be kept for later.
                     auto copy = [&call](const std::string& copied) {
                         return clipboard::copy_text_to_clipboard(call.app, copied);
                     };
                     answer(call, transcription_notification::copy_transcription_notification_text(call.app, text, copy));
                 },
                 Text{"text"});
         }},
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
                     // The kind is decoded and then turned back into text, so only names that the
                     // parser knows get as far as the notification; a misspelt one is rejected
                     // with the list of expected names.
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
             // The status is decoded to its enum first, so the tray code is never called with a
             // text that names no status.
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
             // The decoder for this argument comes from the diagnostics module. `Arg` accepts any
             // kind that has a `type` and a static `decode(source, key)`, so a command with a
             // special payload can bring its own.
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

// Both the keys and the values refer into the table: the keys view its names and the values point
// at its entries. That holds because the table is a static that does not change.
const std::unordered_map<std::string_view, const Command*>& index() {
    static const auto by_name = [] {
        std::unordered_map<std::string_view, const Command*> map;
        // `emplace` keeps the first entry for a name. A second entry with the same name would stay
        // in the table and in `command_names` but could never be dispatched.
        for (const Command& command : table()) map.emplace(command.name, &command);
        return map;
    }();
    return by_name;
}

// A body that throws must neither end the process (a task on a worker) nor unwind through the
// event loop (a call): its exception becomes the command's error answer.
void run_answering_exceptions(const std::function<void(Invocation&)>& run, Invocation& call) {
    // The text is copied out of the exception because `what()` may not outlive the handler.
    // Logging and answering then happen once, after the try block, for both kinds of exception.
    std::string failure;
    try {
        run(call);
        // A body that returns normally sees to its own answer, possibly later from a callback, so
        // nothing is added here.
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    framework::log::error("app_lib::commands", "Command {} failed: {}", call.command, failure);
    // For example, a body of `copy_to_clipboard` that throws "no display" is answered with
    // "Command copy_to_clipboard failed: no display".
    call.responder.reject("Command " + call.command + " failed: " + failure);
}

}  // namespace

bool dispatch_command(Invocation& call) {
    auto found = index().find(call.command);
    // False means that the name is unknown and that the call has not been answered, so the answer
    // is left to the caller.
    if (found == index().end()) return false;
    const Command& command = *found->second;
    // A `Call` entry has finished its body when this function returns, though its answer may still
    // be due. A `Task` entry works on copies of the function and the call, so the caller's `call`
    // need not outlive this function.
    if (command.runs == Runs::Call) {
        run_answering_exceptions(command.run, call);
    } else {
        // Detached: the task owns the call and answers it when its body finishes.
        call.app.spawn([run = command.run, task_call = call]() mutable { run_answering_exceptions(run, task_call); });
    }
    // True says only that the command exists and was started. Its failure, if there is one, goes
    // to the page through the responder and not through this value.
    return true;
}

// Lists the names in table order. The views point at string literals, so they stay valid after the
// returned vector is gone.
std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const Command& command : table()) names.push_back(command.name);
    return names;
}

}  // namespace app_lib::commands
