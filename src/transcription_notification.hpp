#pragma once
// The transcription notification: a window at the bottom of the screen that shows the text
// of a finished dictation, with an optional title and copy button. The page draws it and
// runs its own auto-hide timer; the native side places, fills, shows and hides the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/json.hpp"
#include "framework/result.hpp"

namespace app_lib::transcription_notification {

// What the page receives, as the event's payload and in the state script; the members in
// this order, absent optional values as null.
struct TranscriptionNotificationPayload {
    std::string text;
    std::optional<std::string> title;
    bool copyable = true;
    std::optional<uint64_t> auto_hide_ms;
};
void to_json(framework::Json& json, const TranscriptionNotificationPayload& payload);

// The script that sets window.__ZARN_TRANSCRIPTION_NOTIFICATION and
// window.__ZARN_TRANSCRIPTION_TEXT and dispatches "zarn-transcription-notification-show".
std::string show_script(const TranscriptionNotificationPayload& payload);

// Writes a text to the clipboard: the paste area's copy_text_to_clipboard in the program.
using ClipboardWriter = std::function<framework::Result<void>(const std::string&)>;

framework::Result<void> show_transcription_notification(const framework::ApplicationHandle& app,
                                                        const std::string& text,
                                                        const std::optional<std::string>& title,
                                                        std::optional<bool> copyable,
                                                        std::optional<uint64_t> auto_hide_ms);
framework::Result<void> hide_transcription_notification(const framework::ApplicationHandle& app);
framework::Result<void> dismiss_transcription_notification(const framework::ApplicationHandle& app);
// Copies the text, then hides the notification; a failed copy leaves the window as it is.
framework::Result<void> copy_transcription_notification_text(const framework::ApplicationHandle& app,
                                                             const std::string& text,
                                                             const ClipboardWriter& copy_text_to_clipboard);

}  // namespace app_lib::transcription_notification
