#include "transcription_notification.hpp"

#include <fmt/format.h>

#include <array>

#include "json_value_text.hpp"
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
constexpr std::array<const char*, 4> kRegionFields = {"x", "y", "width", "height"};

Result<double> decode_f64(const Json& value) {
    if (!value.is_number()) return make_error("invalid type: " + describe_unexpected(value) + ", expected f64");
    return value.get<double>();
}

double& field(HitRegion& region, std::size_t index) {
    switch (index) {
        case 0: return region.x;
        case 1: return region.y;
        case 2: return region.width;
        default: return region.height;
    }
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const TranscriptionNotificationPayload& payload) {
    json = nlohmann::ordered_json::object();
    json["text"] = payload.text;
    json["title"] = payload.title ? nlohmann::ordered_json(*payload.title) : nlohmann::ordered_json(nullptr);
    json["copyable"] = payload.copyable;
    json["autoHideMs"] = payload.autoHideMs ? nlohmann::ordered_json(*payload.autoHideMs) : nlohmann::ordered_json(nullptr);
}

std::string show_script(const TranscriptionNotificationPayload& payload) {
    const std::string p = state_script::json_literal(nlohmann::ordered_json(payload));
    const std::string t = state_script::json_literal(Json(payload.text));
    return "window.__ZARN_TRANSCRIPTION_NOTIFICATION = " + p + ";window.__ZARN_TRANSCRIPTION_TEXT = " + t +
           ";window.dispatchEvent(new CustomEvent('zarn-transcription-notification-show', { detail: " + p + " }));";
}

Result<HitRegion> decode_hit_region(const Json& value) {
    HitRegion region;
    if (value.is_array()) {
        for (std::size_t i = 0; i < kRegionFields.size(); ++i) {
            if (i >= value.size()) {
                return make_error(fmt::format("invalid length {}, expected struct HitRegion with 4 elements", i));
            }
            auto number = decode_f64(value[i]);
            if (!number) return number.error();
            field(region, i) = *number;
        }
        if (value.size() > kRegionFields.size()) {
            return make_error(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        return region;
    }
    if (!value.is_object()) return make_error("invalid type: " + describe_unexpected(value) + ", expected struct HitRegion");
    // Members are read in the object's order, then the missing ones are named in field order.
    std::array<bool, 4> seen{};
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < kRegionFields.size(); ++i) {
            if (key != kRegionFields[i]) continue;
            auto number = decode_f64(member);
            if (!number) return number.error();
            field(region, i) = *number;
            seen[i] = true;
        }
    }
    for (std::size_t i = 0; i < kRegionFields.size(); ++i) {
        if (!seen[i]) return make_error(fmt::format("missing field `{}`", kRegionFields[i]));
    }
    return region;
}

Result<void> show_transcription_notification(const framework::ApplicationHandle& app, const std::string& text,
                                             const std::optional<std::string>& title, std::optional<bool> copyable,
                                             std::optional<uint64_t> auto_hide_ms) {
    if (auto ensured = small_windows::ensure_transcription_notification_window(app); !ensured) return ensured;
    auto window = app.get_window(small_windows::kTranscriptionNotification);
    if (!window) return make_error("Transcription notification window is unavailable");

    auto monitor = small_windows::target_monitor(app);
    if (!monitor) return monitor.error();
    if (!*monitor) return make_error("No monitor available for transcription notification");
    auto position = small_windows::bottom_centre_logical(**monitor, kWidth, kHeight);
    if (auto placed = window->set_position(position); !placed) return placed;

    TranscriptionNotificationPayload payload{text, title, copyable.value_or(true), auto_hide_ms};
    state_script::push_state(app, *window, "transcription-notification-show",
                             Json(nlohmann::ordered_json(payload)), show_script(payload));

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
    auto visible = window->is_visible();
    // An unreadable visibility hides anyway: a second hide is harmless.
    if (visible && !*visible) return {};
    return window->hide();
}

Result<void> dismiss_transcription_notification(const framework::ApplicationHandle& app) {
    return hide_transcription_notification(app);
}

Result<void> copy_transcription_notification_text(const framework::ApplicationHandle& app, const std::string& text,
                                                  const ClipboardWriter& copy_text_to_clipboard) {
    if (auto copied = copy_text_to_clipboard(text); !copied) return copied;
    return hide_transcription_notification(app);
}

void set_transcription_notification_click_regions(const HitRegion& copy, const HitRegion& dismiss) {
    (void)copy, (void)dismiss;
}

}  // namespace app_lib::transcription_notification
