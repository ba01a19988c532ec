#pragma once
// How window geometry and monitors look on the bridge.
#include "framework/geometry.hpp"
#include "framework/json.hpp"

namespace framework::services {

Json to_json(const PhysicalSize& size);          // {width, height}
Json to_json(const PhysicalPosition& position);  // {x, y}
Json to_json(const PhysicalPoint& point);        // {x, y}
Json to_json(const Monitor& monitor);            // {name, position, size, scaleFactor}

}  // namespace framework::services
