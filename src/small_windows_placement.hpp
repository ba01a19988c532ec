#pragma once
// Where a small window goes: at the bottom centre of the monitor under the mouse cursor.
// The arithmetic is pure so it can be checked case by case; the monitor choice asks the
// framework.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/geometry.hpp"
#include "framework/result.hpp"

namespace app_lib::small_windows {

// Nearest integer, halves away from zero, saturating at the type's bounds; not-a-number is 0.
int32_t round_to_i32(double value);
uint32_t round_to_u32(double value);

// A logical length in physical pixels at the given scale factor.
int32_t physical_length(double logical, double scale_factor);

// The window's logical size, the logical gaps between its bottom edge and the monitor's
// bottom edge (top to bottom), and whether it must stay below the monitor's top edge.
struct PhysicalPlacement {
    double width = 0;
    double height = 0;
    std::span<const double> gaps_below;
    bool keep_below_top_edge = false;
};

// Each length is turned into physical pixels on its own; the arithmetic is 32-bit signed
// (wrapping) and the halving truncates toward zero, so odd leftovers go to the right.
framework::PhysicalPosition bottom_centre_physical(const framework::Monitor& monitor, const PhysicalPlacement& window);

// How a placement is logged: "physical=(x, y, WxH), scale_factor=s, physical_position=(x, y)".
std::string describe_physical_placement(const framework::Monitor& monitor, framework::PhysicalPosition position);

// The monitor is turned into logical units first; the window's bottom edge sits 28 logical
// pixels above the monitor's bottom edge.
framework::LogicalPosition bottom_centre_logical(const framework::Monitor& monitor, double width, double height);

// The monitor that contains the cursor, else the primary monitor, else none. The cursor and
// monitor queries' errors come back as they are.
framework::Result<std::optional<framework::Monitor>> target_monitor(const framework::ApplicationHandle& app);
// The same, with the caller's own text for when there is no monitor at all.
framework::Result<framework::Monitor> target_monitor_or(const framework::ApplicationHandle& app,
                                                        const std::string& no_monitor_text);

}  // namespace app_lib::small_windows
