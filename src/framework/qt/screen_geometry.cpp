/*
 * Converts between Qt's device-independent coordinates and physical pixels, one screen at a time.
 * A screen's top-left corner is the fixed point of both conversions, so only the distance from it
 * is scaled. The screen found by screen_at_physical can be passed straight to the converters,
 * which return the point unchanged when given null.
 */
#include "screen_geometry.hpp"

#include <QGuiApplication>

namespace framework::qt {

Monitor monitor_of(const QScreen* screen) {
    const QRect area = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    // The position stays unscaled while the size is multiplied: 1536 by 864 at ratio 1.25 gives
    // 1920 by 1080.
    return Monitor{screen->name().toStdString(),
                   PhysicalPosition{area.x(), area.y()},
                   PhysicalSize{static_cast<uint32_t>(std::lround(area.width() * ratio)),
                                static_cast<uint32_t>(std::lround(area.height() * ratio))},
                   ratio};
}

QScreen* screen_at_physical(QPointF physical) {
    for (QScreen* screen : QGuiApplication::screens()) {
        Monitor monitor = monitor_of(screen);
        // Right and bottom edges are exclusive, so a point on the border of two adjoining screens
        // matches just one.
        if (physical.x() >= monitor.position.x && physical.y() >= monitor.position.y &&
            physical.x() < monitor.position.x + static_cast<double>(monitor.size.width) &&
            physical.y() < monitor.position.y + static_cast<double>(monitor.size.height)) {
            return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

QPointF to_physical(QPointF logical, const QScreen* screen) {
    if (!screen) return logical;
    const QPointF origin = screen->geometry().topLeft();
    // With origin (1920, 0) and ratio 2, logical (2020, 50) is 100 and 50 away, giving physical
    // (2120, 100).
    return origin + (logical - origin) * screen->devicePixelRatio();
}

QPointF to_device_independent(QPointF physical, const QScreen* screen) {
    if (!screen) return physical;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (physical - origin) / screen->devicePixelRatio();
}

}  // namespace framework::qt
