#pragma once
// Physical pixels from Qt's device-independent ones. Qt keeps each screen's top-left corner
// in native coordinates and scales distances from it by the screen's pixel ratio.
#include <QPoint>
#include <QPointF>
#include <QScreen>

#include "../geometry.hpp"

namespace framework::qt {

Monitor monitor_of(const QScreen* screen);
// The screen whose physical rectangle holds the point, else the primary screen.
QScreen* screen_at_physical(QPointF physical);
QPointF to_physical(QPointF logical, const QScreen* screen);
QPointF to_device_independent(QPointF physical, const QScreen* screen);

}  // namespace framework::qt
