#pragma once
// The paste's keys wait for the user's own keys to come up. While a grabbed shortcut key is down
// the keyboard is lent to this program, so a Control+V sent then comes to us and never reaches
// the field; and a modifier the user still holds (the Shift of Ctrl+Shift+Space let go a moment
// after the Space, a Shift or Alt held as the trigger) makes the keys another chord. Whoever
// dictates sentence after sentence presses the next dictation's shortcut just as the last text
// is pasted: waiting for the keys puts that text in the field. Bounded, so that a key held on
// (the next dictation held to talk) is not waited out; with no such key down nothing waits.
#include <chrono>

#include "desktop_access.hpp"
#include "framework/services/global_shortcut/held_shortcut_keys.hpp"

namespace app_lib::clipboard {

struct UserKeysWait {
    std::chrono::milliseconds waited{0};
    bool still_down = false;  // the bound ended with a key down
};

// `shortcut_keys`: the grabbed shortcut keys (null: only the modifiers are asked about).
// Modifiers are asked about every `poll_every` while they are down.
UserKeysWait wait_for_user_keys_up(DesktopAccess& desktop,
                                   const framework::global_shortcut::HeldShortcutKeys* shortcut_keys,
                                   std::chrono::milliseconds longest,
                                   std::chrono::milliseconds poll_every = std::chrono::milliseconds(10));

}  // namespace app_lib::clipboard
