#include "lib.hpp"

#include <exception>
#include <iostream>
#include <optional>

#include "commands.hpp"
#include "context/application_context.hpp"
#include "audio/leftover_recordings.hpp"
#include "audio/mod.hpp"
#include "clipboard/foreground_window.hpp"
#include "escape_cancel.hpp"
#include "escape_cancel_notification.hpp"
#include "framework/log.hpp"
#include "framework/services/app/app_service.hpp"
#include "framework/services/autostart/autostart_service.hpp"
#include "framework/services/log/log_service.hpp"
#include "framework/services/notification/notification_service.hpp"
#include "framework/services/process/process_service.hpp"
#include "framework/services/single_instance/single_instance_service.hpp"
#include "recordings_owner.hpp"
#include "framework/services/sql/sql_service.hpp"
#include "framework/services/store/store_service.hpp"
#include "framework/services/updater/updater_service.hpp"
#include "framework/services/window/window_service.hpp"
#include "hotkey/hotkey_state.hpp"
#include "hotkey/shortcut_handler.hpp"
#include "hotkey/trigger_suspension.hpp"
#include "page_recovery.hpp"
#include "page_starts.hpp"
#include "run_once.hpp"
#include "small_windows.hpp"
#include "stack_thread.hpp"
#include "tray.hpp"

namespace app_lib {

namespace {

constexpr char kMainWindow[] = "main";
// The web UI's store file that holds the signed-in session with its bearer token.
constexpr char kSessionStoreFile[] = "auth-store.json";

// Adds the platform services in the order they start: single instance, global shortcut,
// clipboard, key-value store, SQL, autostart, notifications, updater, process control,
// logging; then the app information and window services the web UI calls. Single instance
// comes first, so that a second launch hands over before anything else of it starts.
void register_services(framework::Builder& builder, const Platform& platform) {
    namespace services = framework::services;
    builder.plugin(std::make_unique<services::SingleInstanceService>(on_second_instance));
    builder.plugin(hotkey::build_global_shortcut_plugin(platform.shortcut_grabber));
    builder.plugin(std::make_unique<framework::ClipboardService>(platform.clipboard));
    builder.plugin(std::make_unique<services::StoreService>(
        services::StoreSealing{platform.secret_keyring, {kSessionStoreFile}}));
    builder.plugin(std::make_unique<services::SqlService>());
    builder.plugin(std::make_unique<framework::AutostartService>(context::kProductName, context::kIdentifier));
    builder.plugin(std::make_unique<services::NotificationService>());
    builder.plugin(std::make_unique<framework::updater::UpdaterService>());
    builder.plugin(std::make_unique<services::ProcessService>());
    builder.plugin(std::make_unique<services::LogService>(
        services::LogSettings{.level = services::level_from_environment("ZARN_LOG_LEVEL", framework::log::Level::Info)}));
    builder.plugin(std::make_unique<services::AppService>());
    builder.plugin(std::make_unique<services::WindowService>());
}

// Builds the context on its own thread. Answers the context, or the one-line failure message.
framework::Result<framework::AppConfig> build_context_on_thread(const std::function<framework::AppConfig()>& build) {
    std::optional<framework::AppConfig> context;
    std::string failure;
    auto ran = run_on_thread_with_stack(kContextThreadStackBytes, [&] {
        try {
            context = build();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
    });
    if (!ran) return framework::make_error("unable to create thread with 8MiB stack: " + ran.error_text());
    if (!context) return framework::make_error("the generated application context failed during creation: " + failure);
    return std::move(*context);
}

// Recording files no recording of this instance owns are left over only when no other instance
// works on the same data folder: one that could not be reached may be recording into them.
framework::Result<void> remove_leftover_recordings_when_alone(const framework::ApplicationHandle& app) {
    if (!holds_recordings_folder(app)) {
        framework::log::warn("app_lib::audio", "Recording files in the data folder are kept: another instance may own them");
        return {};
    }
    return audio::remove_leftover_recordings_in_background(app);
}

}  // namespace

RunOptions program_options(std::shared_ptr<framework::Backend> backend, Platform platform,
                           std::function<framework::AppConfig()> build_context) {
    return RunOptions{std::move(backend), std::move(platform), std::move(build_context), setup_app, &std::cerr};
}

void manage_states(framework::Builder& builder, const Platform& platform) {
    builder.manage(std::make_shared<audio::AudioState>(platform.audio_host));
    builder.manage(hotkey::default_hotkey_state());
    builder.manage<platform::ProcessLauncher>(platform.launcher);
    builder.manage<platform::AudioHost>(platform.audio_host);
    builder.manage<platform::ConsentStore>(platform.consent_store);
    builder.manage<platform::NativeWindows>(platform.native_windows);
    builder.manage(platform.desktop);
    builder.manage(std::make_shared<page_recovery::PageRecovery>());
    builder.manage(std::make_shared<page_recovery::MainPageEnds>());
    builder.manage(std::make_shared<tray::TrayActions>(tray::TrayActions{
        show_main_window,
        // Quitting mid-dictation must not leave two half-written recordings behind.
        [](const framework::ApplicationHandle& app) {
            if (auto recording = app.state<audio::AudioState>()) audio::cancel_active_recording(*recording);
        },
    }));
}

escape_cancel::NotificationWindow escape_cancel_notification_window() {
    // The Escape handler runs on the keyboard-hook thread with the handler registry locked, and
    // the event loop may itself be waiting for that registry (a trigger being installed): so the
    // window work is queued on the loop, never awaited from the hook thread. The queue keeps a
    // show and the hide that follows it in order.
    return {
        [](const framework::ApplicationHandle& app, uint64_t token) {
            app.post_to_main_thread(
                [app, token] { (void)escape_cancel_notification::show_escape_cancel_notification(app, token); });
        },
        [](const framework::ApplicationHandle& app) {
            app.post_to_main_thread([app] { (void)escape_cancel_notification::hide_escape_cancel_notification(app); });
        },
    };
}

int run(RunOptions options) {
    std::ostream& errors = options.errors ? *options.errors : std::cerr;
    auto fail = [&errors, &options](const std::string& message) {
        errors << message << std::endl;
        options.backend->show_startup_failure(context::kProductName,
                                              std::string(context::kProductName) + " could not start.", message);
        return kStartupFailureExitCode;
    };

    framework::Builder builder(options.backend);
    manage_states(builder, options.platform);
    escape_cancel::use_escape_cancel_notification(escape_cancel_notification_window());
    register_services(builder, options.platform);
    builder.invoke_handler(commands::dispatch_command);
    builder.on_window_event(handle_window_event);
    // The session ending the program (or Ctrl+C) quits as the tray's Quit does.
    builder.on_exit_requested(tray::quit_application);
    if (options.setup) builder.setup(options.setup);

    auto context = build_context_on_thread(options.build_context);
    if (!context) return fail(context.error_text());

    auto built = builder.build(std::move(*context));
    if (!built) return fail("running the application failed: " + built.error_text());
    if (!*built) return 0;  // another instance took over

    auto code = (*built)->run();
    if (!code) return fail("Failed to setup app: " + code.error_text());
    return *code;
}

SetupStepList setup_steps() {
    return {
        // Before any window of ours exists, so the first window it remembers is another program's.
        [](const framework::ApplicationHandle& app) -> framework::Result<void> {
            auto desktop = app.state<clipboard::DesktopAccess>();
            if (!desktop) return framework::make_error("failed to spawn thread: no desktop access");
            return clipboard::start_foreground_window_watcher(*desktop);
        },
        small_windows::ensure_recording_overlay_window,
        small_windows::ensure_escape_cancel_notification_window,
        small_windows::ensure_permission_restart_notification_window,
        small_windows::ensure_transcription_notification_window,
        tray::setup_tray,
        remove_leftover_recordings_when_alone,
    };
}

framework::Result<void> run_setup_steps(const framework::ApplicationHandle& app, const SetupStepList& steps) {
    for (const framework::SetupStep& step : steps) {
        if (auto done = step(app); !done) return done;
    }
    return {};
}

framework::Result<void> setup_app(const framework::ApplicationHandle& app) { return run_setup_steps(app, setup_steps()); }

void handle_window_event(const framework::Window& window, framework::WindowEvent& event) {
    using Kind = framework::WindowEvent::Kind;
    const bool main_window = window.label() == kMainWindow;
    auto app = window.app_handle();
    if (event.kind == Kind::CloseRequested && main_window) {
        event.prevent_close();
        // Nothing to report to: the window stays, hidden or not.
        if (app) (void)hide_main_window(*app);
        return;
    }
    if (!app || (event.kind != Kind::PageReplaced && event.kind != Kind::PageGone)) return;
    if (main_window) {
        // Only the main page holds the triggers off, while it captures a hotkey: a page that
        // is gone captures nothing, so the triggers come back.
        if (auto hotkeys = app->state<hotkey::HotkeyState>()) (void)hotkey::set_triggers_suspended(*app, *hotkeys, false);
    }
    if (event.kind == Kind::PageGone) {
        if (auto recovery = app->state<page_recovery::PageRecovery>()) recovery->page_gone(window, event.detail);
    }
}

void on_second_instance(const framework::ApplicationHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
    (void)args, (void)cwd;
    show_main_window(app);
}

void show_main_window(const framework::ApplicationHandle& app) {
    auto window = app.get_window(kMainWindow);
    if (!window) return;
    // Each request is tried even when the one before failed.
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

framework::Result<void> hide_main_window(const framework::ApplicationHandle& app) {
    auto window = app.get_window(kMainWindow);
    if (!window) return {};
    return window->hide();
}

}  // namespace app_lib
