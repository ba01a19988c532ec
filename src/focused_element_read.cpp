#include "focused_element_read.hpp"

namespace app_lib::surrounding_text {

std::optional<platform::FocusedElement> read_focused_element(clipboard::DesktopAccess& desktop,
                                                            const framework::global_shortcut::HeldShortcutKeys* keys,
                                                            std::size_t read_limit, const KeyGrabPatience& patience) {
    auto element = desktop.accessibility->focused_element(read_limit);
    if (element || !keys) return element;
    // Waits for the key to come up, then reads again until the focus is back or the program has
    // had its moment. A key still down after the wait, one never down, or one that came up long
    // enough ago leaves the answer as it is. The time since the key came up is asked afresh after
    // each read, as the read of a program that hangs takes the reader's whole time limit.
    for (auto since_up = keys->wait_until_up(patience.key_up); since_up && *since_up < patience.focus_back && !element;
         since_up = keys->wait_until_up(std::chrono::milliseconds(0))) {
        desktop.sleeper->sleep_for(patience.retry_every);
        element = desktop.accessibility->focused_element(read_limit);
    }
    return element;
}

}  // namespace app_lib::surrounding_text
