#pragma once
#include <functional>
#include <string>
#include <vector>

#include "image.hpp"

namespace framework {

class ApplicationHandle;

struct MenuItem {
    std::string id;
    std::string text;
};

struct TrayConfig {
    std::string id;
    std::vector<MenuItem> menu;
    Image icon;
    std::string tooltip;
    bool menu_on_left_click = true;
    // Called on the event-loop thread with the id of the chosen menu item.
    std::function<void(ApplicationHandle, const std::string&)> on_menu_event;
};

}  // namespace framework
