#include "transcription_notification.hpp"

#include "recording_overlay/windows.hpp"
#include "small_windows.hpp"
#include "small_windows_placement.hpp"
#include "state_script.hpp"

namespace app_lib::transcription_notification {

namespace {

using framework::Json;
using framework::make_error;
using framework::Result;

constexpr double kWidth = 450;
constexpr double kHeight = 120;

}  // namespace

void to_json(framework::Json& json, const TranscriptionNotificationPayload& payload) {
    json = Json{{"text", payload.text},
                {"title", payload.title},
                {"copyable", payload.copyable},
                {"autoHideMs", payload.auto_hide_ms}};
}

std::string show_script(const TranscriptionNotificationPayload& payload) {
    const std::string p = state_script::json_literal(Json(payload));
    const std::string t = state_script::json_literal(Json(payload.text));
    return "window.__ZARN_TRANSCRIPTION_NOTIFICATION = " + p + ";window.__ZARN_TRANSCRIPTION_TEXT = " + t +
           ";window.dispatchEvent(new CustomEvent('zarn-transcription-notification-show', { detail: " + p + " }));";
}

Result<void> show_transcription_notification(const framework::ApplicationHandle& app, const std::string& text,
                                             const std::optional<std::string>& title, std::optional<bool> copyable,
                                             std::optional<uint64_t> auto_hide_ms) {
    if (auto ensured = small_windows::ensure_transcription_notification_window(app); !ensured) return ensured;
    auto window = app.get_window(small_windows::kTranscriptionNotification);
    if (!window) return make_error("Transcription notification window is unavailable");

    auto monitor = small_windows::target_monitor_or(app, "No monitor available for transcription notification");
    if (!monitor) return monitor.error();
    auto position = small_windows::bottom_centre_logical(*monitor, kWidth, kHeight);
    if (auto placed = window->set_position(position); !placed) return placed;

    TranscriptionNotificationPayload payload{text, title, copyable.value_or(true), auto_hide_ms};
    state_script::push_state(app, *window, "transcription-notification-show",
                             Json(payload), show_script(payload));

    if (auto styled = recording_overlay::windows::apply_notification_window_style(
            app, small_windows::kTranscriptionNotification);
        !styled) {
        return styled;
    }
    if (auto shown = window->show(); !shown) return shown;
    // Without a copy button every click passes through to what lies beneath.
    return window->set_ignore_cursor_events(!payload.copyable);
}

Result<void> hide_transcription_notification(const framework::ApplicationHandle& app) {
    auto window = app.get_window(small_windows::kTranscriptionNotification);
    if (!window) return {};
    return small_windows::hide_unless_hidden(*window);
}

Result<void> dismiss_transcription_notification(const framework::ApplicationHandle& app) {
    return hide_transcription_notification(app);
}

Result<void> copy_transcription_notification_text(const framework::ApplicationHandle& app, const std::string& text,
                                                  const ClipboardWriter& copy_text_to_clipboard) {
    if (auto copied = copy_text_to_clipboard(text); !copied) return copied;
    return hide_transcription_notification(app);
}

}  // namespace app_lib::transcription_notification
