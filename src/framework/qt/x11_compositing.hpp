#pragma once
// Whether a compositing manager runs on the application's X screen, followed while it starts
// and stops. Without one the alpha channel of a window is not blended: its transparent pixels
// show black.
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

namespace framework::qt {

class CompositingWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The watch of the application's X connection, made on first use on the event-loop thread;
    // null when the application does not run on X11.
    static CompositingWatch* instance();

    bool running() const { return running_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

Q_SIGNALS:
    void changed(bool running);

private:
    CompositingWatch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection);

    xcb_connection_t* connection_;
    xcb_atom_t selection_;
    uint8_t selection_notify_ = 0;  // the response type of XFixes' selection notification
    bool running_ = false;
};

}  // namespace framework::qt
