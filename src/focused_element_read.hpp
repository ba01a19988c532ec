#pragma once
// Reads the focused element, patient with a shortcut key held down. While a grabbed shortcut's
// key is down the windowing system has the keyboard: the focused program is told that it lost
// the focus and shows no focused element until the key comes up, and then needs a moment to
// show it again, though the user's caret never left their field. So a read that finds nothing
// while a key is down (or just after it came up) waits for the key, then reads again until the
// focus is back or the program has had its moment. A read that finds the element answers at
// once, and without a shortcut key down nothing waits.
#include <chrono>
#include <cstddef>
#include <optional>

#include "clipboard/desktop_access.hpp"
#include "framework/services/global_shortcut/held_shortcut_keys.hpp"

namespace app_lib::surrounding_text {

struct KeyGrabPatience {
    // The longest wait for the key to come up: the page gives each read 3 s in all.
    std::chrono::milliseconds key_up{2000};
    // How long after the key came up the program may take to show its focus again (GTK took up
    // to 130 ms on a busy desktop).
    std::chrono::milliseconds focus_back{400};
    std::chrono::milliseconds retry_every{20};
};

// `keys`: the grabbed shortcut keys (null: nothing to wait for). `read_limit` as the reader's.
std::optional<platform::FocusedElement> read_focused_element(clipboard::DesktopAccess& desktop,
                                                            const framework::global_shortcut::HeldShortcutKeys* keys,
                                                            std::size_t read_limit, const KeyGrabPatience& patience = {});

}  // namespace app_lib::surrounding_text
