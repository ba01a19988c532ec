#pragma once
// A web-view window, found by label. Cheap to copy. Every operation may be called from any
// thread: off the event-loop thread it is handed to the loop and awaited.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "geometry.hpp"
#include "result.hpp"

namespace framework {

class AppCore;
class ApplicationHandle;
class WindowBackend;

class Window {
public:
    Window(std::weak_ptr<AppCore> core, std::shared_ptr<WindowBackend> backend);

    const std::string& label() const;
    // The application the window belongs to; nothing once it has ended.
    std::optional<ApplicationHandle> app_handle() const;

    Result<void> show() const;
    Result<void> hide() const;
    Result<void> unminimize() const;
    Result<void> set_focus() const;
    Result<bool> is_visible() const;
    Result<void> set_position(PhysicalPosition position) const;
    Result<void> set_position(LogicalPosition position) const;
    Result<PhysicalPosition> outer_position() const;
    Result<PhysicalSize> outer_size() const;
    Result<PhysicalSize> inner_size() const;
    Result<void> set_size(LogicalSize size) const;
    Result<double> scale_factor() const;
    Result<void> set_ignore_cursor_events(bool ignore) const;
    Result<void> set_always_on_top(bool on_top) const;
    // The native window id (an X11 window on Linux).
    Result<uint64_t> native_handle() const;
    Result<void> start_dragging() const;
    // Starts the script in the window's page; does not wait for the page to run it.
    Result<void> eval(const std::string& script) const;
    // Loads the page again from the window's own address, as at its creation: a page that is
    // gone (WindowEvent::Kind::PageGone) comes back this way.
    Result<void> reload() const;

private:
    template <class R, class F>
    Result<R> on_loop(F&& operation) const;

    std::weak_ptr<AppCore> core_;
    std::shared_ptr<WindowBackend> backend_;
};

class TrayBackend;
struct Image;

class Tray {
public:
    Tray(std::weak_ptr<AppCore> core, std::string id, std::shared_ptr<TrayBackend> backend);
    const std::string& id() const { return id_; }
    Result<void> set_icon(const Image& icon) const;
    Result<void> set_tooltip(const std::string& tooltip) const;

private:
    std::weak_ptr<AppCore> core_;
    std::string id_;
    std::shared_ptr<TrayBackend> backend_;
};

}  // namespace framework
