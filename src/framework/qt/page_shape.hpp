#pragma once
// Gives a transparent window the shape of what its page draws while no compositing manager
// runs. Without a compositor the transparent pixels around a small window's rounded pill
// would show black; shaped, the window is the pill alone and the desktop shows around it.
// With a compositor the window keeps its whole rectangle and the page's soft edges and shadow.
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

#include <xcb/xcb.h>

class QWebEngineView;

namespace framework::qt {

class BridgeEndpoint;

class PageShape : public QObject {
public:
    // Follows the box the page reports through its bridge, the compositor, and the window's
    // moves between screens of other scales. Owned by the view.
    PageShape(QWebEngineView* view, BridgeEndpoint* bridge);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void page_reported(QRectF box, double radius);
    void apply();

    QWebEngineView* view_;
    std::optional<QRectF> box_;  // CSS pixels of the page; none until the page reports one
    double radius_ = 0;
    // What the native window has now: none is the whole window.
    std::optional<std::vector<xcb_rectangle_t>> applied_;
    xcb_window_t applied_to_ = XCB_NONE;
};

}  // namespace framework::qt
