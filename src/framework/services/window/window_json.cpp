/*
 * Turns window geometry and monitor descriptions into JSON objects; a monitor's object is built
 * from the position and size overloads, so a change to those shapes reaches the monitor answers as
 * well.
 */
#include "window_json.hpp"

namespace framework::services {

Json to_json(const PhysicalSize& size) { return Json{{"width", size.width}, {"height", size.height}}; }

Json to_json(const PhysicalPosition& position) { return Json{{"x", position.x}, {"y", position.y}}; }

Json to_json(const PhysicalPoint& point) { return Json{{"x", point.x}, {"y", point.y}}; }

Json to_json(const Monitor& monitor) {
    return Json{{"name", monitor.name},
                {"position", to_json(monitor.position)},
                {"size", to_json(monitor.size)},
                {"scaleFactor", monitor.scale_factor}};
}

}  // namespace framework::services
