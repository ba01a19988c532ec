#pragma once
#include <cstdint>
#include <string>

namespace framework {

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Settings a web-view window is created with. Defaults are the framework's: a normal,
// decorated, focusable, visible window.
struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";  // an application page, relative to the asset root
    std::string title;
    double width = 800;   // logical pixels
    double height = 600;  // logical pixels
    // The smallest size the user can give the window, in logical pixels; 0: no limit.
    double min_width = 0;
    double min_height = 0;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;      // focused when created
    bool focusable = true;  // can take the keyboard focus at all
    bool shadow = true;
    bool visible = true;
    bool visible_on_all_workspaces = false;
    bool background_throttling = true;
    Rgba background_color{};
    // For a transparent window: the CSS selector of the one element its page draws. Where the
    // screen cannot show transparent pixels (no compositing manager), the window is cut to
    // that element's rounded box. Empty: the window keeps its rectangle.
    std::string shape_element;
};

}  // namespace framework
