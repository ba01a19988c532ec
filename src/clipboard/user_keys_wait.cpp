#include "user_keys_wait.hpp"

#include <algorithm>

namespace app_lib::clipboard {

UserKeysWait wait_for_user_keys_up(DesktopAccess& desktop,
                                   const framework::global_shortcut::HeldShortcutKeys* shortcut_keys,
                                   std::chrono::milliseconds longest, std::chrono::milliseconds poll_every) {
    using std::chrono::milliseconds;
    // What is left of the bound: a wait for the shortcut key counts as long as it really took,
    // a pause between two asks about the modifiers as long as it was meant to.
    milliseconds left = longest;
    UserKeysWait wait;
    for (;;) {
        const bool shortcut_down = shortcut_keys && shortcut_keys->any_down();
        if (!shortcut_down && !desktop.keys->other_modifier_down()) break;
        if (left <= milliseconds(0)) {
            wait.still_down = true;
            break;
        }
        if (shortcut_down) {
            const auto before = std::chrono::steady_clock::now();
            (void)shortcut_keys->wait_until_up(left);
            left -= std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(
                                                  std::chrono::steady_clock::now() - before));
        } else {
            const milliseconds pause = std::min(poll_every, left);
            desktop.sleeper->sleep_for(pause);
            left -= pause;
        }
    }
    wait.waited = longest - std::max(left, milliseconds(0));
    return wait;
}

}  // namespace app_lib::clipboard
