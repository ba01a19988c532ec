/*
 * Keeps a native X11 window's bounding shape in step with the box its page draws. Reports from the
 * bridge, compositor changes and window events all lead to one apply step, which works out the
 * wanted shape from the current state and touches the window only if that differs from what was
 * last applied. No shape is wanted while a compositor runs or before the first report.
 */
#include "page_shape.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

#include "bridge.hpp"
#include "framework/x11/window_shape.hpp"
#include "x11_compositing.hpp"

namespace framework::qt {

namespace {

// Compares in order, so equal areas cut into different rectangles count as different.
bool same(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const xcb_rectangle_t& x, const xcb_rectangle_t& y) {
        return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
    });
}

}  // namespace

PageShape::PageShape(QWebEngineView* view, BridgeEndpoint* bridge) : QObject(view), view_(view) {
    QObject::connect(bridge, &BridgeEndpoint::shapeReported, this, &PageShape::page_reported);
    if (CompositingWatch* watch = CompositingWatch::instance()) {
        QObject::connect(watch, &CompositingWatch::changed, this, &PageShape::apply);
    }
    view->installEventFilter(this);
}

bool PageShape::eventFilter(QObject* watched, QEvent* event) {
    // A move may change the screen and with it the scale; a new native window has no shape.
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Move ||
                             event->type() == QEvent::Resize || event->type() == QEvent::WinIdChange)) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void PageShape::page_reported(QRectF box, double radius) {
    // A report that is not a number says nothing of what the page draws: the shape stays.
    if (!x11::is_finite({box.x(), box.y(), box.width(), box.height(), radius})) return;
    // An empty box is a page that draws nothing now: nothing of the window shows.
    box_ = box;
    radius_ = radius;
    apply();
}

void PageShape::apply() {
    CompositingWatch* watch = CompositingWatch::instance();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The created test comes before winId, which would otherwise make the native window as a side
    // effect; the Show event brings another chance to apply.
    if (!watch || !x11 || !view_->testAttribute(Qt::WA_WState_Created)) return;
    const auto window = static_cast<xcb_window_t>(view_->winId());

    std::optional<std::vector<xcb_rectangle_t>> wanted;
    if (!watch->running() && box_) {
        const double pixel_ratio = view_->devicePixelRatioF();
        // Page coordinates grow with the zoom as well as the screen's scale: at pixel ratio 2 and
        // zoom 1.5, a box 100 wide covers 300 device pixels. The window's own extent below takes
        // the pixel ratio alone, because zooming leaves its size unchanged.
        const double scale = pixel_ratio * view_->zoomFactor();
        const x11::WindowExtent extent{static_cast<int>(std::lround(view_->width() * pixel_ratio)),
                                       static_cast<int>(std::lround(view_->height() * pixel_ratio))};
        wanted = x11::rounded_box_rectangles({box_->x() * scale, box_->y() * scale, box_->width() * scale,
                                              box_->height() * scale, radius_ * scale},
                                             extent);
    }
    // The window id is compared too: a recreated native window starts unshaped, so an equal list
    // of rectangles must still be sent to it.
    if (window == applied_to_ && wanted.has_value() == applied_.has_value() &&
        (!wanted || same(*wanted, *applied_))) {
        return;
    }
    if (wanted) {
        x11::set_bounding_shape(x11->connection(), window, *wanted);
    } else {
        x11::clear_bounding_shape(x11->connection(), window);
    }
    // Recorded together, since the remembered shape holds only for the window it was sent to.
    applied_ = std::move(wanted);
    applied_to_ = window;
}

}  // namespace framework::qt
