#pragma once
#include <string>
#include <vector>

namespace framework::services {

// This process's command line, the program path first (empty when it cannot be read).
std::vector<std::string> current_process_arguments();
// The working directory, or "" when it cannot be read (it may have been removed).
std::string current_working_directory();

}  // namespace framework::services
