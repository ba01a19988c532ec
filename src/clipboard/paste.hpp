#pragma once
// Pasting text at the cursor of the program that had the focus: the clipboard with a
// synthetic Control+V, the user's clipboard saved before and put back after.
#include <chrono>
#include <optional>
#include <string>

#include "desktop_access.hpp"
#include "foreground_window.hpp"
#include "framework/app_handle.hpp"
#include "framework/json.hpp"
#include "framework/result.hpp"
#include "framework/services/clipboard/clipboard.hpp"
#include "framework/services/global_shortcut/held_shortcut_keys.hpp"

namespace app_lib::clipboard {

// The least wait between the keystroke and the restore. The restore also waits, up to
// paste_fetch_bound from the keystroke, until the target program has fetched the text:
// programs read the clipboard lazily, busy ones two seconds or more after the keys.
inline constexpr std::chrono::milliseconds clipboard_restore_delay{250};
// The web UI gives the whole paste this long before it copies the text itself as the fallback.
inline constexpr std::chrono::milliseconds paste_step_limit{3000};
// The keystroke's own waits before the keys go out (250 ms, then 50 ms).
inline constexpr std::chrono::milliseconds paste_keystroke_delay{300};
// Kept for the snapshot and the write before the keys, the restore after the wait and the
// answer's way back to the web UI: tens of milliseconds each on a loaded desktop.
inline constexpr std::chrono::milliseconds paste_answer_margin{300};
// The wait for the target ends here, so the paste still answers inside the web UI's step. A
// wait for the user's keys before the keys go out comes off it.
inline constexpr std::chrono::milliseconds paste_fetch_bound = paste_step_limit - paste_keystroke_delay -
                                                              paste_answer_margin;
// The longest the keys wait for the user's shortcut or modifier keys to come up: a tap lasts a
// few hundred milliseconds, and the target keeps well over a second to fetch the text.
inline constexpr std::chrono::milliseconds paste_user_keys_bound{1000};

struct PasteDiagnostics {
    std::string paste_strategy = "clipboard-ctrl-v";
    std::optional<std::string> current_input_source_id;
    bool current_input_source_is_ime = false;
    unsigned clipboard_restore_delay_ms = static_cast<unsigned>(clipboard_restore_delay.count());
    bool will_switch_to_qwerty = false;
};

void to_json(framework::Json& json, const PasteDiagnostics& diagnostics);

// What a paste that met no error tells its caller.
struct PasteOutcome {
    // The keys went to a known window whose program did not fetch the text within the wait: it
    // has not got the keys yet, or never will (a busy or stopped program, keys taken by a grab),
    // so the text is not in the field and the caller must hand it to the user another way. The
    // text then stays on the clipboard in place of the saved one: keys the program reads late
    // paste what the user said, never their old clipboard. A paste with no known target, or whose
    // text something else replaced on the clipboard first, cannot tell, and counts as delivered.
    bool target_did_not_fetch = false;
};

// paste_at_cursor's answer: null when the text was delivered, as it always was, and
// {"targetFetched": false} when the target never fetched it.
void to_json(framework::Json& json, const PasteOutcome& outcome);

// clipboardRestoreDelayMs is the wait between the keys and the restore of the last paste of
// this process (the least wait before any paste).
PasteDiagnostics get_paste_diagnostics();

struct PasteKeystroke {
    uint64_t target = 0;  // the window the keys went to (0 when none was in front)
    std::chrono::milliseconds waited_for_user_keys{0};
};

// Brings back the window remembered in `slot` when our own window is in front, waits 300 ms,
// waits for the user's keys to come up (at most paste_user_keys_bound; `shortcut_keys` null:
// only the modifiers) and sends the keys ("SendInput sent n/4 events" when fewer went out). The
// paste's offer, when given, learns the target.
framework::Result<PasteKeystroke> send_paste_keystroke(
    DesktopAccess& desktop, const ForegroundWindowSlot& slot, framework::PasteOffer* offer = nullptr,
    const framework::global_shortcut::HeldShortcutKeys* shortcut_keys = nullptr);

// The body of paste_at_cursor. Two pastes never interleave: the whole sequence holds one
// process-wide lock. Must not run on the event-loop thread (it blocks for its waits). It needs
// nothing of the page that asked: a page gone meanwhile leaves the paste to end as it would.
framework::Result<PasteOutcome> paste_text(const framework::ApplicationHandle& app, DesktopAccess& desktop,
                                           const std::string& text,
                                           const framework::global_shortcut::HeldShortcutKeys* shortcut_keys);
// The same on a given clipboard and remembered window (the body uses the application's
// clipboard service and last_external_foreground_window()).
framework::Result<PasteOutcome> paste_text(framework::Clipboard& clipboard, DesktopAccess& desktop,
                                           const ForegroundWindowSlot& slot, const std::string& text,
                                           const framework::global_shortcut::HeldShortcutKeys* shortcut_keys = nullptr);

}  // namespace app_lib::clipboard
