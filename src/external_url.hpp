#pragma once
// Opening a web address in the user's browser, for the account and help pages.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "platform/process_launcher.hpp"

namespace app_lib::external_url {

// The refusal text when `url` may not be opened, else nothing. Only http and https addresses
// with a host pass, and none with white space, control characters or any of " % & < > ^ |.
std::optional<std::string> refusal(std::string_view url);

// What a launch answers once the program it started has ended.
using LaunchDone = std::function<void(framework::Result<void>)>;

// Hands an accepted address to the desktop's opener (xdg-open, one argument, no shell);
// `done` gets the outcome once the opener has ended.
void launch(platform::ProcessLauncher& launcher, const std::string& url, LaunchDone done);

}  // namespace app_lib::external_url
