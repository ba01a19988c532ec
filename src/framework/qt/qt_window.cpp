/*
 * Drives one top-level web view: Qt's events go out through the sink of the widget, and commands
 * come in through the window object, which reports an error once the widget has been deleted. The
 * first page load starts at most once, whether asked for directly, by showing the window or by
 * running a script. Scripts queue until the load has finished, and a reload returns to that
 * waiting state with a new page. The page maker must be set before a reload, which calls it
 * unchecked. Positions and sizes read back are in physical pixels, while Qt works in
 * device-independent ones.
 */
#include "qt_window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindow>

#include <cmath>

#include "bridge.hpp"
#include "page_shape.hpp"
#include "screen_geometry.hpp"

namespace framework::qt {

namespace {

Error destroyed_error() { return make_error("the window has been destroyed"); }

// Rounds to the nearest pixel, halves away from zero: -2.5 becomes -3, where a plain cast would
// give -2.
QPoint rounded(QPointF point) { return QPoint(static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))); }

// A width of 333 at ratio 1.5 is 499.5, reported as 500.
PhysicalSize physical_size(QSize size, double ratio) {
    return PhysicalSize{static_cast<uint32_t>(std::lround(size.width() * ratio)),
                        static_cast<uint32_t>(std::lround(size.height() * ratio))};
}

}  // namespace

WebWindow::WebWindow(EventSink on_event, DestroyedSink on_destroyed)
    : on_event_(std::move(on_event)), on_destroyed_(std::move(on_destroyed)) {}

void WebWindow::report(WindowEvent::Kind kind) {
    WindowEvent event{kind};
    on_event_(event);
}

// The sink answers before it returns, by setting close_prevented on the event it gets by
// reference. Otherwise Destroyed is reported and the callback run while the widget still exists;
// deletion waits for the event loop, because Qt is still inside this handler.
void WebWindow::closeEvent(QCloseEvent* event) {
    WindowEvent request{WindowEvent::Kind::CloseRequested};
    on_event_(request);
    if (request.close_prevented) {
        event->ignore();
        return;
    }
    event->accept();
    report(WindowEvent::Kind::Destroyed);
    on_destroyed_();
    deleteLater();
}

void WebWindow::changeEvent(QEvent* event) {
    QWebEngineView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        report(isActiveWindow() ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused);
    }
}

void WebWindow::moveEvent(QMoveEvent* event) {
    QWebEngineView::moveEvent(event);
    report(WindowEvent::Kind::Moved);
}

void WebWindow::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    report(WindowEvent::Kind::Resized);
}

QtWindow::QtWindow(const WindowConfig& config, WebWindow* view, BridgeEndpoint* bridge, QUrl url)
    : label_(config.label),
      focusable_(config.focusable),
      resizable_(config.resizable),
      extra_states_{config.skip_taskbar, config.visible_on_all_workspaces},
      view_(view),
      bridge_(bridge),
      url_(std::move(url)) {
    // A null bridge is accepted: the window then has no page shape and deliver_event() does
    // nothing.
    if (config.transparent && !config.shape_element.empty() && bridge) {
        bridge->set_shape_element(QString::fromStdString(config.shape_element));
        new PageShape(view, bridge);
    }
}

QtWindow::~QtWindow() {
    // Deferred, because this destructor may run inside one of the view's own event handlers. A
    // second deleteLater() after a close is harmless.
    if (view_) view_->deleteLater();
}

Result<WebWindow*> QtWindow::view() const {
    if (!view_) return destroyed_error();
    return view_.data();
}

void QtWindow::set_page_maker(PageMaker make) {
    make_page_ = std::move(make);
    if (view_) view_->setPage(make_page_());
}

void QtWindow::load() {
    if (load_started_ || !view_) return;
    load_started_ = true;
    // The address goes to whichever page is installed, so set_page_maker() has to come first for
    // that page to be wired to the bridge.
    view_->page()->setUrl(url_);
}

void QtWindow::load_finished() {
    // Later load-finished signals are ignored until reload() clears the flag.
    if (load_done_) return;
    load_done_ = true;
    std::vector<QString> scripts;
    // Emptying the queue first drops the scripts even when the view is gone, and none can run
    // twice.
    scripts.swap(waiting_scripts_);
    if (!view_) return;
    for (const QString& script : scripts) view_->page()->runJavaScript(script);
}

void QtWindow::show_at_creation(bool focus) {
    if (!view_) return;
    load();
    // Qt reads this attribute while showing the widget, so it is set before show(). The last line
    // of the method resets it, so that a focusable window created without focus can still be
    // activated by a later show().
    view_->setAttribute(Qt::WA_ShowWithoutActivating, !focus || !focusable_);
    apply_extra_window_states(view_, extra_states_);
    view_->show();
    apply_extra_window_states(view_, extra_states_);
    if (focus && focusable_) view_->activateWindow();
    view_->setAttribute(Qt::WA_ShowWithoutActivating, !focusable_);
}

Result<void> QtWindow::show() {
    auto window = view();
    if (!window) return window.error();
    // Qt counts a minimized window as visible, so this returns without restoring it; unminimize()
    // does that.
    if ((*window)->isVisible()) return {};
    load();
    // Window managers drop a window's state hints when it is withdrawn, so showing it after hide()
    // needs them applied again.
    apply_extra_window_states(*window, extra_states_);
    (*window)->show();
    apply_extra_window_states(*window, extra_states_);
    return {};
}

Result<void> QtWindow::hide() {
    auto window = view();
    if (!window) return window.error();
    (*window)->hide();
    return {};
}

Result<void> QtWindow::unminimize() {
    auto window = view();
    if (!window) return window.error();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if ((*window)->isMinimized()) (*window)->setWindowState((*window)->windowState() & ~Qt::WindowMinimized);
    return {};
}

Result<void> QtWindow::set_focus() {
    auto window = view();
    if (!window) return window.error();
    // A window that may not take focus is not raised either, and the call still succeeds.
    if (!focusable_) return {};
    (*window)->raise();
    (*window)->activateWindow();
    return {};
}

Result<bool> QtWindow::is_visible() {
    auto window = view();
    if (!window) return window.error();
    return (*window)->isVisible();
}

Result<void> QtWindow::set_position(PhysicalPosition position) {
    auto window = view();
    if (!window) return window.error();
    // The scale comes from the screen under the target point, which may differ from the window's
    // present one.
    const QPointF physical(position.x, position.y);
    (*window)->move(rounded(to_device_independent(physical, screen_at_physical(physical))));
    return {};
}

Result<void> QtWindow::set_position(LogicalPosition position) {
    auto window = view();
    if (!window) return window.error();
    // A logical position is a physical one divided by the scale of the screen it lands on.
    for (QScreen* screen : QGuiApplication::screens()) {
        // Tries each screen's scale and accepts the point only if it lands on that same screen.
        // With a left screen of scale 2 covering 0 to 3839 and a right one of scale 1 from 3840,
        // logical x 1000 gives 2000 on the left, while 4000 gives 8000 there, no match, then 4000
        // on the right. If several screens match, the first listed wins.
        const QPointF physical(position.x * screen->devicePixelRatio(), position.y * screen->devicePixelRatio());
        if (screen_at_physical(physical) == screen) {
            (*window)->move(rounded(to_device_independent(physical, screen)));
            return {};
        }
    }
    // No screen matched, as with a point off every screen: the window's current scale and screen
    // decide.
    const double ratio = (*window)->devicePixelRatioF();
    const QPointF physical(position.x * ratio, position.y * ratio);
    (*window)->move(rounded(to_device_independent(physical, (*window)->screen())));
    return {};
}

Result<PhysicalPosition> QtWindow::outer_position() {
    auto window = view();
    if (!window) return window.error();
    // The frame's corner is also what move() positions, so borders and title bar are included.
    QPoint physical = rounded(to_physical((*window)->frameGeometry().topLeft(), (*window)->screen()));
    return PhysicalPosition{physical.x(), physical.y()};
}

Result<PhysicalSize> QtWindow::outer_size() {
    auto window = view();
    if (!window) return window.error();
    return physical_size((*window)->frameGeometry().size(), (*window)->devicePixelRatioF());
}

Result<PhysicalSize> QtWindow::inner_size() {
    auto window = view();
    if (!window) return window.error();
    return physical_size((*window)->size(), (*window)->devicePixelRatioF());
}

Result<void> QtWindow::set_size(LogicalSize size) {
    auto window = view();
    if (!window) return window.error();
    const QSize target(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    // Logical sizes are already Qt's units, so no ratio is applied. setFixedSize() moves the
    // minimum and maximum along with the size; resize() alone would be held to the old limits.
    if (resizable_) {
        (*window)->resize(target);
    } else {
        (*window)->setFixedSize(target);
    }
    return {};
}

Result<double> QtWindow::scale_factor() {
    auto window = view();
    if (!window) return window.error();
    return (*window)->devicePixelRatioF();
}

Result<void> QtWindow::set_ignore_cursor_events(bool ignore) {
    auto window = view();
    if (!window) return window.error();
    // Set on the native window directly: changing a QWidget's flags would hide it.
    (*window)->winId();
    (*window)->windowHandle()->setFlag(Qt::WindowTransparentForInput, ignore);
    return {};
}

Result<void> QtWindow::set_always_on_top(bool on_top) {
    auto window = view();
    if (!window) return window.error();
    (*window)->winId();
    (*window)->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on_top);
    return {};
}

Result<uint64_t> QtWindow::native_handle() {
    auto window = view();
    if (!window) return window.error();
    return static_cast<uint64_t>((*window)->winId());
}

Result<void> QtWindow::start_dragging() {
    auto window = view();
    if (!window) return window.error();
    (*window)->winId();
    // The window manager carries out the drag after this returns, and the new positions arrive
    // through moveEvent().
    if (!(*window)->windowHandle()->startSystemMove()) return make_error("the window manager cannot move this window");
    return {};
}

Result<void> QtWindow::eval(const std::string& script) {
    auto window = view();
    if (!window) return window.error();
    if (!load_done_) {
        waiting_scripts_.push_back(QString::fromStdString(script));
        // Without this, a script for a hidden window whose page was never started would wait until
        // something else loaded it.
        load();
        return {};
    }
    (*window)->page()->runJavaScript(QString::fromStdString(script));
    return {};
}

Result<void> QtWindow::reload() {
    auto window = view();
    if (!window) return window.error();
    // Keeps a later show() or eval() from setting the address a second time through load().
    load_started_ = true;
    // Scripts meant for the page that comes now wait for it, as at the first load.
    load_done_ = false;
    QWebEnginePage* gone = (*window)->page();
    // The old page is remembered first, as page() changes with setPage(), and is released only
    // after its replacement is installed. Scripts still queued stay queued and run in the new
    // page, which opens the window's original address, not one navigated to since.
    QWebEnginePage* page = make_page_();
    (*window)->setPage(page);
    if (gone) gone->deleteLater();
    page->setUrl(url_);
    return {};
}

void QtWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    // Unlike eval(), this does not wait for the page to load.
    if (bridge_) bridge_->deliver(event, payload_json);
}

}  // namespace framework::qt
