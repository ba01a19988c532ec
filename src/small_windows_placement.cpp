#include "small_windows_placement.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace app_lib::small_windows {

namespace {

constexpr double kLogicalBottomGap = 28.0;

// Two's-complement wrap to 32 bits, as 32-bit hardware arithmetic does.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

int32_t round_to_i32(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

uint32_t round_to_u32(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded <= 0) return 0;
    if (rounded >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rounded);
}

int32_t physical_length(double logical, double scale_factor) { return round_to_i32(logical * scale_factor); }

framework::PhysicalPosition bottom_centre_physical(const framework::Monitor& monitor, const PhysicalPlacement& window) {
    const double s = monitor.scale_factor;
    const int32_t width = physical_length(window.width, s);
    int32_t below = physical_length(window.height, s);
    for (double gap : window.gaps_below) below = wrap(int64_t{below} + physical_length(gap, s));

    const int32_t mx = monitor.position.x;
    const int32_t my = monitor.position.y;
    const int32_t mw = static_cast<int32_t>(monitor.size.width);
    const int32_t mh = static_cast<int32_t>(monitor.size.height);

    const int32_t spare = wrap(int64_t{mw} - width);
    const int32_t x = wrap(int64_t{mx} + spare / 2);
    int32_t y = wrap(int64_t{wrap(int64_t{my} + mh)} - below);
    if (window.keep_below_top_edge && y < my) y = my;
    return {x, y};
}

std::string describe_physical_placement(const framework::Monitor& monitor, framework::PhysicalPosition position) {
    return fmt::format("physical=({}, {}, {}x{}), scale_factor={}, physical_position=({}, {})", monitor.position.x,
                       monitor.position.y, monitor.size.width, monitor.size.height, monitor.scale_factor, position.x,
                       position.y);
}

framework::LogicalPosition bottom_centre_logical(const framework::Monitor& monitor, double width, double height) {
    const double s = monitor.scale_factor;
    const int32_t lx = round_to_i32(monitor.position.x / s);
    const int32_t ly = round_to_i32(monitor.position.y / s);
    const uint32_t lw = round_to_u32(monitor.size.width / s);
    const uint32_t lh = round_to_u32(monitor.size.height / s);
    const double x = lx + (static_cast<double>(lw) - width) * 0.5;
    const double y = (ly + static_cast<double>(lh) - height) - kLogicalBottomGap;
    return {x, y};
}

framework::Result<std::optional<framework::Monitor>> target_monitor(const framework::ApplicationHandle& app) {
    auto cursor = app.cursor_position();
    if (!cursor) return cursor.error();
    auto under_cursor = app.monitor_from_point(cursor->x, cursor->y);
    if (!under_cursor) return under_cursor.error();
    if (*under_cursor) return *under_cursor;
    return app.primary_monitor();
}

framework::Result<framework::Monitor> target_monitor_or(const framework::ApplicationHandle& app,
                                                        const std::string& no_monitor_text) {
    auto monitor = target_monitor(app);
    if (!monitor) return monitor.error();
    if (!*monitor) return framework::make_error(no_monitor_text);
    return **monitor;
}

}  // namespace app_lib::small_windows
