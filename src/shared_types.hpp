#pragma once
// Small value types that cross the command bridge and more than one area uses.
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"

namespace app_lib {

enum class PermissionKind { Microphone, Accessibility };
std::optional<PermissionKind> parse_permission_kind(std::string_view text);
std::string_view to_string(PermissionKind kind);  // "microphone" / "accessibility"

enum class TrayStatus { Idle, Recording, Transcribing };
std::optional<TrayStatus> parse_tray_status(std::string_view text);
std::string_view to_string(TrayStatus status);  // "idle" / "recording" / "transcribing"

// A rectangle on a page in CSS pixels, as the page measures one of its buttons.
struct HitRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

}  // namespace app_lib
