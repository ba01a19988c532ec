/*
 * Checks a relative name in stages, from raw text to normalized path, and joins it to the root
 * only after the last check; the first check that fails picks the error's reason.
 */
#include "confined_path.hpp"

#include <string>

namespace framework::services {

Result<std::filesystem::path> confined_path(const std::filesystem::path& root, std::string_view relative) {
    std::string text(relative);
    auto refuse = [&text](const char* why) {
        return make_error("path `" + text + "` is not allowed: " + why);
    };
    if (text.empty()) return refuse("it is empty");
    if (text.find('\0') != std::string::npos) return refuse("it contains a NUL character");
    std::filesystem::path path(text);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return refuse("it is absolute");
    for (const auto& part : path) {
        if (part == "..") return refuse("it leaves the application data folder");
    }
    std::filesystem::path normal = path.lexically_normal();
    // Normalizing turns `a/..`-free names such as `./` into `.` and `a/.` into `a/`; both would
    // name a folder.
    if (normal.empty() || normal == "." || !normal.has_filename()) return refuse("it names no file");
    return root / normal;
}

}  // namespace framework::services
