#pragma once
// The window service (key "window"): acts on the window whose page calls it.
//
// Bridge commands ("plugin:window|<command>"), arguments and answers. Sizes and positions
// are {width, height} and {x, y} in physical pixels unless said otherwise; a monitor is
// {name, position: {x, y}, size: {width, height}, scaleFactor}.
//   set_size {value: {Logical: {width: number, height: number}}}  both > 0 -> null
//   start_dragging {}                         moves the window with the pointer -> null
//   is_visible                                -> bool
//   inner_size, outer_size                    -> {width, height}
//   outer_position                            -> {x, y}
//   scale_factor                              -> number
//   title                                     -> string
//   is_decorated, is_resizable, is_maximizable, is_minimizable, is_closable
//                                             -> bool, as the window was created
//   current_monitor                           -> monitor under the window's centre, or null
//   primary_monitor                           -> monitor, or null
//   available_monitors                        -> [monitor]
//   monitor_from_point {x: number, y: number} -> monitor holding that physical point, or null
//   cursor_position                           -> {x, y}
//   get_all_windows                           -> [label]
// Every command also takes an optional `label`, which must name the calling window: a page
// acts on its own window only. A call from a window that no longer exists fails with
// "window `<label>` not found".
#include <string>

#include "framework/service.hpp"

namespace framework::services {

class WindowService : public Service {
public:
    WindowService() = default;

    std::string key() const override { return "window"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;
};

}  // namespace framework::services
