#pragma once
// The application's own commands on the bridge: one dispatcher and the table of every
// command with its arguments, where it runs and which body answers it.
#include <string_view>
#include <vector>

#include "framework/invocation.hpp"

namespace app_lib::commands {

// Answers true when the name is one of the table's (the call is then answered, at once or by
// its task), false for any other name: the framework then answers that it was not found.
bool dispatch_command(framework::Invocation& call);

// Every command name, in table order.
std::vector<std::string_view> command_names();

}  // namespace app_lib::commands
