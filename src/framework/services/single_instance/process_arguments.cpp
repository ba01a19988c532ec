/*
 * Reads what the system knows about this process and turns a failed read into an empty result
 * instead of an error.
 */
#include "process_arguments.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace framework::services {

std::vector<std::string> current_process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        // The system ends each argument with a NUL byte, so "app", NUL, "--x", NUL gives two
        // arguments; a last piece without its NUL is still taken.
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string current_working_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

}  // namespace framework::services
