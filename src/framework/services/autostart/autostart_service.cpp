#include "autostart_service.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/paths.hpp"
#include "framework/process_image.hpp"

namespace framework {

namespace {

Result<std::string> running_executable() {
    auto path = process_executable();
    if (!path) return make_error("cannot resolve the running executable");
    return *path;
}

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Reads key=value lines of the [Desktop Entry] group only.
bool switched_off(std::istream& entry) {
    bool in_main_group = false;
    std::string line;
    while (std::getline(entry, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        if (name == "Hidden" && value == "true") return true;
        if (name == "X-GNOME-Autostart-enabled" && value == "false") return true;
    }
    return false;
}

}  // namespace

std::string desktop_exec_value(const std::string& executable) {
    // Inside a quoted Exec argument, ", `, $ and \ take a backslash; then the whole value is a
    // desktop-entry string, where a backslash is written twice and a line break as \n. A
    // literal % is written %%.
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else if (c == '\n') {
            quoted += "\\n";  // a line break must not end the line and start a new key
        } else if (c == '\r') {
            quoted += "\\r";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

AutostartService::AutostartService(std::string entry_name, std::string identifier)
    : entry_name_(std::move(entry_name)), identifier_(std::move(identifier)) {}

Result<ServiceStart> AutostartService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool AutostartService::handle(const std::string&, Invocation&) { return false; }

Result<std::filesystem::path> AutostartService::entry_path() const {
    auto config = user_config_dir();
    if (!config) return config.error();
    return *config / "autostart" / (identifier_ + ".desktop");
}

Result<bool> AutostartService::is_enabled() const {
    auto path = entry_path();
    if (!path) return path.error();
    std::error_code error;
    auto status = std::filesystem::status(*path, error);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (error) return make_error("cannot read the autostart entry: " + error.message());
    if (status.type() != std::filesystem::file_type::regular) return make_error("the autostart entry is not a file");
    std::ifstream entry(*path);
    if (!entry) return make_error("cannot read the autostart entry: " + std::string(std::strerror(errno)));
    bool off = switched_off(entry);
    if (entry.bad()) return make_error("cannot read the autostart entry: " + std::string(std::strerror(errno)));
    return !off;
}

Result<void> AutostartService::enable() const {
    auto path = entry_path();
    if (!path) return path.error();
    auto executable = running_executable();
    if (!executable) return executable.error();
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return make_error("cannot create the autostart folder: " + error.message());

    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << entry_name_ << "\n"
         << "Exec=" << desktop_exec_value(*executable) << "\n"
         << "Terminal=false\n"
         << "Hidden=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    // Written next to the entry and renamed over it, so a reader never sees half an entry.
    auto temporary = *path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) return make_error("cannot write the autostart entry: " + std::string(std::strerror(errno)));
    }
    std::filesystem::rename(temporary, *path, error);
    if (error) {
        std::filesystem::remove(temporary);
        return make_error("cannot write the autostart entry: " + error.message());
    }
    return {};
}

Result<void> AutostartService::disable() const {
    auto path = entry_path();
    if (!path) return path.error();
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error) return make_error("cannot remove the autostart entry: " + error.message());
    return {};
}

}  // namespace framework
