#pragma once
// The targets the X11 CLIPBOARD offers, asked the way any other program asks: a check from
// outside of what a write of ours really put there.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// The target names of the current owner on the display named by DISPLAY; nothing when no
// answer came within `timeout` (or the display cannot be reached), an empty list without owner.
std::optional<std::vector<std::string>> clipboard_targets_on_x11(std::chrono::milliseconds timeout);

}  // namespace framework
