/*
 * Puts text into the program in front by way of the clipboard. Under one lock, a paste saves the
 * clipboard, offers the text, sends the key chord, waits for the target to fetch the text and then
 * puts the saved contents back. The offer ties these steps together: it learns the target window,
 * reports the fetch, and tells the restore whether the clipboard still holds the paste. When a
 * known target has not fetched in time, the restore is skipped and the outcome says so. The length
 * of the last wait is kept for the diagnostics.
 */
#include "paste.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "clipboard_snapshot.hpp"
#include "foreground_window.hpp"
#include "framework/log.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"
#include "user_keys_wait.hpp"

namespace app_lib::clipboard {
namespace {

constexpr const char* log_target = "app_lib::clipboard";

std::mutex& paste_sequence_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Atomic because the diagnostics read it without taking the paste lock, perhaps while a paste is
// writing it.
std::atomic<unsigned>& last_restore_wait_ms() {
    static std::atomic<unsigned> wait{static_cast<unsigned>(clipboard_restore_delay.count())};
    return wait;
}

struct TargetWait {
    framework::PasteFetch fetch;
    std::chrono::milliseconds waited;
};

// `bound`: the longest wait from the keys on (the least wait comes first in any case).
TargetWait wait_for_target_to_fetch(DesktopAccess& desktop, framework::PasteOffer& offer,
                                    std::chrono::milliseconds bound) {
    // The least wait is slept in full even if the text is fetched at once, and it counts toward
    // the bound: with a bound of 2400 ms, 2150 ms remain for the offer. The max below keeps a
    // bound under 250 ms from giving a negative timeout.
    desktop.sleeper->sleep_for(clipboard_restore_delay);
    const auto started = std::chrono::steady_clock::now();
    const auto fetch = offer.wait_until_fetched(std::max(std::chrono::milliseconds(0), bound - clipboard_restore_delay));
    const auto waited = clipboard_restore_delay +
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return {fetch, waited};
}

void log_user_keys_wait(const UserKeysWait& wait) {
    if (wait.still_down) {
        framework::log::warn(log_target, "The user's keys were still down after {} ms; pasting anyway",
                             wait.waited.count());
    } else if (wait.waited.count() > 0) {
        framework::log::info(log_target, "The paste waited {} ms for the user's keys to come up", wait.waited.count());
    }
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
    // Only the restore wait is filled in from a real paste; the other fields keep their defaults.
    PasteDiagnostics diagnostics;
    diagnostics.clipboard_restore_delay_ms = last_restore_wait_ms().load();
    return diagnostics;
}

framework::Result<PasteKeystroke> send_paste_keystroke(DesktopAccess& desktop, const ForegroundWindowSlot& slot,
                                                       framework::PasteOffer* offer,
                                                       const framework::global_shortcut::HeldShortcutKeys* shortcut_keys) {
    const auto foreground = desktop.windows->foreground_window();
    // Without a foreground window the id is 0, which does not match our own process, so nothing is
    // activated.
    const uint32_t process_id = foreground ? foreground->process_id : 0;
    if (process_id == desktop.windows->current_process_id()) {
        // Our own window is in front: the text belongs to the program the user came from.
        if (const auto remembered = slot.load()) {
            desktop.windows->activate(*remembered);
        }
    }
    desktop.sleeper->sleep_for(std::chrono::milliseconds(250));
    desktop.sleeper->sleep_for(std::chrono::milliseconds(50));
    PasteKeystroke keystroke;
    // Comes after the fixed pauses and right before the keys go out, because a modifier the user
    // still holds would combine with the synthetic chord.
    const auto user_keys = wait_for_user_keys_up(desktop, shortcut_keys, paste_user_keys_bound);
    log_user_keys_wait(user_keys);
    keystroke.waited_for_user_keys = user_keys.waited;
    // Asked again, since the activation above or the user may have changed the front window during
    // the waits. The offer is told the target before the chord is sent, because the program may
    // ask for the text straight away.
    const auto in_front = desktop.windows->foreground_window();
    keystroke.target = in_front ? in_front->window : 0;
    if (offer) offer->set_target_window(keystroke.target);
    const int sent = desktop.keys->send_paste_chord();
    // A partly sent chord counts as a failure; paste_text then skips the wait for the fetch and
    // goes straight to the restore.
    if (sent != platform::KeyInjector::paste_chord_events) {
        return framework::make_error(
            fmt::format("SendInput sent {}/{} events", sent, platform::KeyInjector::paste_chord_events));
    }
    return keystroke;
}

framework::Result<PasteOutcome> paste_text(framework::Clipboard& clipboard, DesktopAccess& desktop,
                                           const ForegroundWindowSlot& slot, const std::string& text,
                                           const framework::global_shortcut::HeldShortcutKeys* shortcut_keys) {
    // Returns before the lock and the snapshot, so an empty text leaves the clipboard alone and
    // counts as delivered.
    if (text.empty()) return PasteOutcome{};
    std::lock_guard sequence(paste_sequence_mutex());

    // Must come before the write, which replaces what is being saved; if it fails, the paste stops
    // before writing anything.
    auto snapshot = take_clipboard_snapshot(clipboard);
    if (!snapshot) return snapshot.error();

    auto written = write_paste_text_to_clipboard(clipboard, text);
    if (!written.offer) {
        // The user's clipboard is never lost: once it was given up, put the saved one back.
        if (written.clipboard_changed) {
            // No offer exists to pass, so this restore does not depend on a paste's text still
            // being there. Its failure is only logged, and the caller gets the write's error.
            auto restored = restore_clipboard_snapshot(clipboard, std::move(*snapshot));
            if (!restored) {
                framework::log::warn(log_target, "Clipboard restore after a failed write failed: {}",
                                     restored.error_text());
            }
        }
        return framework::make_error(written.error);
    }

    const auto keystroke = send_paste_keystroke(desktop, slot, written.offer.get(), shortcut_keys);
    PasteOutcome outcome;
    std::chrono::milliseconds waited{0};
    if (keystroke) {
        // Time spent on the user's keys comes off the bound to keep the whole paste inside the
        // page's step: after 400 ms of waiting, 2400 ms becomes 2000 ms.
        const auto wait = wait_for_target_to_fetch(desktop, *written.offer,
                                                   paste_fetch_bound - keystroke->waited_for_user_keys);
        waited = wait.waited;
        // A timeout alone is not enough: with target 0 there is no known window that failed to
        // fetch, so the saved clipboard goes back and the paste counts as delivered.
        outcome.target_did_not_fetch = keystroke->target != 0 && wait.fetch == framework::PasteFetch::TimedOut;
        if (wait.fetch == framework::PasteFetch::TimedOut) {
            framework::log::warn(log_target, "The target program did not fetch the pasted text within {} ms; {}",
                                 waited.count(),
                                 outcome.target_did_not_fetch ? "the text stays on the clipboard for a late paste"
                                                              : "restoring the clipboard");
        }
    }
    // Stored before the early return below, so a paste that timed out is recorded too; a failed
    // keystroke records 0.
    last_restore_wait_ms() = static_cast<unsigned>(waited.count());
    if (outcome.target_did_not_fetch) {
        // The keys may still be waiting for the target (a stopped or busy program reads them
        // when it wakes): putting the saved clipboard back now would have them paste the user's
        // old clipboard. The text stays, served until something else is copied, as the copy
        // fallback would leave it; and that needs no page alive to copy it.
        return outcome;
    }
    // Also runs after a failed keystroke, since the text is on the clipboard by then whether or
    // not the keys went out.
    const auto restore = restore_clipboard_snapshot(clipboard, std::move(*snapshot), written.offer.get());

    if (keystroke && restore) return outcome;
    // The keys have gone out here, yet the result is an error, so the message says that the paste
    // itself was done.
    if (keystroke) return framework::make_error(fmt::format("Text pasted, but clipboard restore failed: {}",
                                                            restore.error_text()));
    if (restore) return keystroke.error();
    return framework::make_error(
        fmt::format("{}; clipboard restore also failed: {}", keystroke.error_text(), restore.error_text()));
}

framework::Result<PasteOutcome> paste_text(const framework::ApplicationHandle& app, DesktopAccess& desktop,
                                           const std::string& text,
                                           const framework::global_shortcut::HeldShortcutKeys* shortcut_keys) {
    // Tested before the clipboard lookup, so an empty text succeeds even where there is no
    // clipboard service.
    if (text.empty()) return PasteOutcome{};
    auto clipboard = framework::application_clipboard(app);
    if (!clipboard) return framework::make_error("Failed to open clipboard for snapshot");
    return paste_text(*clipboard, desktop, *last_external_foreground_window(), text, shortcut_keys);
}

}  // namespace app_lib::clipboard
