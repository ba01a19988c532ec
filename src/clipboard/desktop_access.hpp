#pragma once
// The desktop facilities the paste and the text-context queries use, registered once as a
// managed state: the real X11 and accessibility backends in the program, simulated ones in tests.
#include <memory>

#include "platform/accessibility_reader.hpp"
#include "platform/key_injector.hpp"
#include "platform/sleeper.hpp"
#include "platform/window_focus.hpp"

namespace app_lib::clipboard {

struct DesktopAccess {
    std::shared_ptr<platform::WindowFocus> windows;
    std::shared_ptr<platform::KeyInjector> keys;
    std::shared_ptr<platform::AccessibilityReader> accessibility;
    std::shared_ptr<platform::Sleeper> sleeper;
};

}  // namespace app_lib::clipboard
