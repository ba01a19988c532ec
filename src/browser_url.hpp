#pragma once
// The website of the browser in front: its address bar's text reduced to a lower-case host.
#include <string>
#include <string_view>

#include "clipboard/desktop_access.hpp"

namespace app_lib::browser_url {

// Whether the executable's file name (any ASCII letter case) is one of the known browsers.
bool is_known_browser_executable(std::string_view file_name);

// The host of the address shown by a known browser in front, or "".
std::string read_browser_website_domain(clipboard::DesktopAccess& desktop);

// A lower-case host name with at least one dot, or "".
std::string normalize_website_domain(std::string_view address);

}  // namespace app_lib::browser_url
