#include "focused_element_read.hpp"

namespace app_lib::surrounding_text {

std::optional<platform::FocusedElement> read_focused_element(clipboard::DesktopAccess& desktop,
                                                            const framework::global_shortcut::HeldShortcutKeys* keys,
                                                            std::size_t read_limit, const KeyGrabPatience& patience) {
    auto element = desktop.accessibility->focused_element(read_limit);
    if (element || !keys) return element;
    const auto since_up = keys->wait_until_up(patience.key_up);
    // Still down after the wait, never down, or up long enough ago: nothing has the focus indeed.
    if (!since_up) return element;
    for (auto waited = *since_up; waited < patience.focus_back && !element; waited += patience.retry_every) {
        desktop.sleeper->sleep_for(patience.retry_every);
        element = desktop.accessibility->focused_element(read_limit);
    }
    return element;
}

}  // namespace app_lib::surrounding_text
