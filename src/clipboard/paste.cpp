#include "paste.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "clipboard_snapshot.hpp"
#include "foreground_window.hpp"
#include "framework/log.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"

namespace app_lib::clipboard {
namespace {

constexpr const char* log_target = "app_lib::clipboard";

std::mutex& paste_sequence_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<unsigned>& last_restore_wait_ms() {
    static std::atomic<unsigned> wait{static_cast<unsigned>(clipboard_restore_delay.count())};
    return wait;
}

struct TargetWait {
    framework::PasteFetch fetch;
    std::chrono::milliseconds waited;
};

TargetWait wait_for_target_to_fetch(DesktopAccess& desktop, framework::PasteOffer& offer) {
    desktop.sleeper->sleep_for(clipboard_restore_delay);
    const auto started = std::chrono::steady_clock::now();
    const auto fetch = offer.wait_until_fetched(paste_fetch_bound - clipboard_restore_delay);
    const auto waited = clipboard_restore_delay +
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (fetch == framework::PasteFetch::TimedOut) {
        framework::log::warn(log_target, "The target program did not fetch the pasted text within {} ms; restoring "
                             "the clipboard", paste_fetch_bound.count());
    }
    return {fetch, waited};
}

}  // namespace

void to_json(framework::Json& json, const PasteDiagnostics& diagnostics) {
    json = framework::Json::object();
    json["pasteStrategy"] = diagnostics.paste_strategy;
    json["currentInputSourceId"] = diagnostics.current_input_source_id
                                       ? framework::Json(*diagnostics.current_input_source_id)
                                       : framework::Json(nullptr);
    json["currentInputSourceIsIme"] = diagnostics.current_input_source_is_ime;
    json["clipboardRestoreDelayMs"] = diagnostics.clipboard_restore_delay_ms;
    json["willSwitchToQwerty"] = diagnostics.will_switch_to_qwerty;
}

void to_json(framework::Json& json, const PasteOutcome& outcome) {
    json = outcome.target_did_not_fetch ? framework::Json{{"targetFetched", false}} : framework::Json(nullptr);
}

PasteDiagnostics get_paste_diagnostics() {
    PasteDiagnostics diagnostics;
    diagnostics.clipboard_restore_delay_ms = last_restore_wait_ms().load();
    return diagnostics;
}

framework::Result<uint64_t> send_paste_keystroke(DesktopAccess& desktop, const ForegroundWindowSlot& slot,
                                                 framework::PasteOffer* offer) {
    const auto foreground = desktop.windows->foreground_window();
    const uint32_t process_id = foreground ? foreground->process_id : 0;
    if (process_id == desktop.windows->current_process_id()) {
        // Our own window is in front: the text belongs to the program the user came from.
        if (const auto remembered = slot.load()) {
            desktop.windows->activate(*remembered);
        }
    }
    desktop.sleeper->sleep_for(std::chrono::milliseconds(250));
    desktop.sleeper->sleep_for(std::chrono::milliseconds(50));
    const auto in_front = desktop.windows->foreground_window();
    const uint64_t target = in_front ? in_front->window : 0;
    if (offer) offer->set_target_window(target);
    const int sent = desktop.keys->send_paste_chord();
    if (sent != platform::KeyInjector::paste_chord_events) {
        return framework::make_error(
            fmt::format("SendInput sent {}/{} events", sent, platform::KeyInjector::paste_chord_events));
    }
    return target;
}

framework::Result<PasteOutcome> paste_text(framework::Clipboard& clipboard, DesktopAccess& desktop,
                                           const ForegroundWindowSlot& slot, const std::string& text) {
    if (text.empty()) return PasteOutcome{};
    std::lock_guard sequence(paste_sequence_mutex());

    auto snapshot = take_clipboard_snapshot(clipboard);
    if (!snapshot) return snapshot.error();

    auto written = write_paste_text_to_clipboard(clipboard, text);
    if (!written.offer) {
        // The user's clipboard is never lost: once it was given up, put the saved one back.
        if (written.clipboard_changed) {
            auto restored = restore_clipboard_snapshot(clipboard, std::move(*snapshot));
            if (!restored) {
                framework::log::warn(log_target, "Clipboard restore after a failed write failed: {}",
                                     restored.error_text());
            }
        }
        return framework::make_error(written.error);
    }

    const auto keystroke = send_paste_keystroke(desktop, slot, written.offer.get());
    PasteOutcome outcome;
    std::chrono::milliseconds waited{0};
    if (keystroke) {
        const auto wait = wait_for_target_to_fetch(desktop, *written.offer);
        waited = wait.waited;
        outcome.target_did_not_fetch = *keystroke != 0 && wait.fetch == framework::PasteFetch::TimedOut;
    }
    last_restore_wait_ms() = static_cast<unsigned>(waited.count());
    const auto restore = restore_clipboard_snapshot(clipboard, std::move(*snapshot), written.offer.get());

    if (keystroke && restore) return outcome;
    if (keystroke) return framework::make_error(fmt::format("Text pasted, but clipboard restore failed: {}",
                                                            restore.error_text()));
    if (restore) return keystroke.error();
    return framework::make_error(
        fmt::format("{}; clipboard restore also failed: {}", keystroke.error_text(), restore.error_text()));
}

framework::Result<PasteOutcome> paste_text(const framework::ApplicationHandle& app, DesktopAccess& desktop,
                                           const std::string& text) {
    if (text.empty()) return PasteOutcome{};
    auto clipboard = framework::application_clipboard(app);
    if (!clipboard) return framework::make_error("Failed to open clipboard for snapshot");
    return paste_text(*clipboard, desktop, *last_external_foreground_window(), text);
}

}  // namespace app_lib::clipboard
