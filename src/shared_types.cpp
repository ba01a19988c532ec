/*
 * Converts the shared enums to and from their text names. Parsing and printing use the same words,
 * so each value survives a round trip; a new value needs both directions extended.
 */
#include "shared_types.hpp"

namespace app_lib {

// Matches exactly, including case: "Microphone" gives nothing.
std::optional<PermissionKind> parse_permission_kind(std::string_view text) {
    if (text == "microphone") return PermissionKind::Microphone;
    if (text == "accessibility") return PermissionKind::Accessibility;
    return std::nullopt;
}

std::string_view to_string(PermissionKind kind) {
    // Any kind other than Microphone prints as "accessibility", so a third kind would need its own
    // branch.
    return kind == PermissionKind::Microphone ? "microphone" : "accessibility";
}

std::optional<TrayStatus> parse_tray_status(std::string_view text) {
    if (text == "idle") return TrayStatus::Idle;
    if (text == "recording") return TrayStatus::Recording;
    if (text == "transcribing") return TrayStatus::Transcribing;
    return std::nullopt;
}

std::string_view to_string(TrayStatus status) {
    switch (status) {
        case TrayStatus::Idle: return "idle";
        case TrayStatus::Recording: return "recording";
        case TrayStatus::Transcribing: return "transcribing";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "idle";
}

}  // namespace app_lib
