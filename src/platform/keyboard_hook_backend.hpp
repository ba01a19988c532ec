#pragma once
// A system-wide view of the physical keyboard: every key press and release anywhere on the
// desktop, as virtual-key codes, with the keys that must not reach other programs held back.
#include <cstdint>
#include <functional>
#include <set>

#include "framework/result.hpp"

namespace platform {

// Virtual-key codes of the keys the application names.
namespace vk {
inline constexpr uint32_t kBackspace = 8, kTab = 9, kEnter = 13, kShift = 16, kControl = 17, kMenu = 18,
                          kEscape = 27, kSpace = 32, kLeftWin = 91, kRightWin = 92, kLeftShift = 160,
                          kRightShift = 161, kLeftControl = 162, kRightControl = 163, kLeftMenu = 164,
                          kRightMenu = 165;
// A key without a virtual-key code of its own.
inline constexpr uint32_t kUnmapped = 255;
}  // namespace vk

struct KeyEvent {
    uint32_t vk_code = 0;
    uint32_t scan_code = 0;  // the hardware code, carried for diagnostics
    bool is_down = false;    // auto-repeat arrives as further downs
    bool injected = false;   // synthesised by a program rather than typed
};

class KeyboardHookBackend {
public:
    using InstallReport = std::function<void(framework::Result<void>)>;
    using KeySink = std::function<bool(const KeyEvent&)>;  // true: the key is to be swallowed

    virtual ~KeyboardHookBackend() = default;
    // The body of the hook thread. Installs the hook and reports the outcome exactly once
    // through `report` (an error carries the system's reason), then delivers every key to
    // `sink` until stop(). Returns after a failed install or after stop().
    virtual void run(const InstallReport& report, const KeySink& sink) = 0;
    virtual void stop() = 0;
    // The virtual keys the sink may want kept from other programs; callable from any thread,
    // before or while run() runs. A press of one of these keys is held until the sink has
    // answered for it, then swallowed or passed on to the focused program as the sink said;
    // every other key (and every key typed while one of these is held down) passes at once.
    // Answers the keys of the set that another program holds, which cannot be kept back
    // (none while the hook is not running; it logs them when it starts).
    virtual std::set<uint32_t> set_swallowed_keys(std::set<uint32_t> vk_codes) = 0;
};

}  // namespace platform
