/*
 * Forwards window and tray calls to their backends on the application's event loop and returns the
 * backend's answer to the caller. Window operations pass through on_loop, which locks the weak
 * core pointer, runs a lambda on the loop and returns what it left in a local; the two tray
 * setters do the same steps themselves. A call can thus fail in two ways: the application or its
 * loop is no longer there to run it, or the backend itself reports an error. Reading the label and
 * getting the application handle do not go through the loop.
 */
#include "window.hpp"

#include <optional>

#include "app_handle.hpp"
#include "backend.hpp"
#include "core.hpp"

namespace framework {

Window::Window(std::weak_ptr<AppCore> core, std::shared_ptr<WindowBackend> backend)
    : core_(std::move(core)), backend_(std::move(backend)) {}

const std::string& Window::label() const { return backend_->label(); }

std::optional<ApplicationHandle> Window::app_handle() const {
    auto core = core_.lock();
    if (!core) return std::nullopt;
    return core->handle();
}

// The strong reference in `core` keeps the application core alive until the operation is over. The
// lambda captures this function's locals by reference, so run_on_loop must not return success
// before the lambda has finished.
template <class R, class F>
Result<R> Window::on_loop(F&& operation) const {
    auto core = core_.lock();
    if (!core) return make_error("the application has ended");
    // Empty until the lambda fills it on the loop. It is dereferenced only after run_on_loop has
    // succeeded; its error returns first.
    std::optional<Result<R>> outcome;
    auto ran = core->run_on_loop([&] { outcome.emplace(operation(*backend_)); });
    if (!ran) return ran.error();
    return std::move(*outcome);
}

Result<void> Window::show() const { return on_loop<void>([](WindowBackend& w) { return w.show(); }); }
Result<void> Window::hide() const { return on_loop<void>([](WindowBackend& w) { return w.hide(); }); }
Result<void> Window::unminimize() const { return on_loop<void>([](WindowBackend& w) { return w.unminimize(); }); }
Result<void> Window::set_focus() const { return on_loop<void>([](WindowBackend& w) { return w.set_focus(); }); }
Result<bool> Window::is_visible() const { return on_loop<bool>([](WindowBackend& w) { return w.is_visible(); }); }

Result<void> Window::set_position(PhysicalPosition position) const {
    return on_loop<void>([position](WindowBackend& w) { return w.set_position(position); });
}

Result<void> Window::set_position(LogicalPosition position) const {
    return on_loop<void>([position](WindowBackend& w) { return w.set_position(position); });
}

Result<PhysicalPosition> Window::outer_position() const {
    return on_loop<PhysicalPosition>([](WindowBackend& w) { return w.outer_position(); });
}

Result<PhysicalSize> Window::outer_size() const {
    return on_loop<PhysicalSize>([](WindowBackend& w) { return w.outer_size(); });
}

Result<PhysicalSize> Window::inner_size() const {
    return on_loop<PhysicalSize>([](WindowBackend& w) { return w.inner_size(); });
}

Result<void> Window::set_size(LogicalSize size) const {
    return on_loop<void>([size](WindowBackend& w) { return w.set_size(size); });
}

Result<double> Window::scale_factor() const { return on_loop<double>([](WindowBackend& w) { return w.scale_factor(); }); }

Result<void> Window::set_ignore_cursor_events(bool ignore) const {
    return on_loop<void>([ignore](WindowBackend& w) { return w.set_ignore_cursor_events(ignore); });
}

Result<void> Window::set_always_on_top(bool on_top) const {
    return on_loop<void>([on_top](WindowBackend& w) { return w.set_always_on_top(on_top); });
}

Result<uint64_t> Window::native_handle() const {
    return on_loop<uint64_t>([](WindowBackend& w) { return w.native_handle(); });
}

Result<void> Window::start_dragging() const {
    return on_loop<void>([](WindowBackend& w) { return w.start_dragging(); });
}

// The script is captured by reference rather than copied, which holds because on_loop waits: the
// caller's string outlives the lambda. Code that posted without waiting would need its own copy.
Result<void> Window::eval(const std::string& script) const {
    return on_loop<void>([&script](WindowBackend& w) { return w.eval(script); });
}

Result<void> Window::reload() const { return on_loop<void>([](WindowBackend& w) { return w.reload(); }); }

Tray::Tray(std::weak_ptr<AppCore> core, std::string id, std::shared_ptr<TrayBackend> backend)
    : core_(std::move(core)), id_(std::move(id)), backend_(std::move(backend)) {}

Result<void> Tray::set_icon(const Image& icon) const {
    auto core = core_.lock();
    if (!core) return make_error("the application has ended");
    std::optional<Result<void>> outcome;
    // Both the icon and backend_ are reached by reference from the loop, so this call has to wait
    // for the lambda as on_loop does.
    auto ran = core->run_on_loop([&] { outcome.emplace(backend_->set_icon(icon)); });
    if (!ran) return ran.error();
    return std::move(*outcome);
}

Result<void> Tray::set_tooltip(const std::string& tooltip) const {
    auto core = core_.lock();
    if (!core) return make_error("the application has ended");
    std::optional<Result<void>> outcome;
    auto ran = core->run_on_loop([&] { outcome.emplace(backend_->set_tooltip(tooltip)); });
    if (!ran) return ran.error();
    return std::move(*outcome);
}

}  // namespace framework
