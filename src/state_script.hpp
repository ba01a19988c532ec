#pragma once
// Hands a small window's state to its page twice: as an event to every window, and as a short
// script evaluated in that window that sets one of the page's globals and dispatches a DOM
// event. Values enter the script as JSON literals made safe for any text.
#include <string>

#include "framework/app_handle.hpp"
#include "framework/json.hpp"
#include "framework/window.hpp"

namespace app_lib::state_script {

// Compact JSON text of the value, written so that it stays one literal wherever a script
// puts it: "<" (as in "</script>"), U+2028 and U+2029 are written as \u escapes, and text
// that is not valid UTF-8 is replaced rather than failing.
std::string json_literal(const framework::Json& value);

// Emits the event to every window, then evaluates the script in `window`. Neither is awaited
// by the page and a failure of either is ignored: the page also reads the state at start.
void push_state(const framework::ApplicationHandle& app, const framework::Window& window, const std::string& event,
                const framework::Json& payload, const std::string& script);

}  // namespace app_lib::state_script
