#include "autostart_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "framework/paths.hpp"
#include "framework/private_files.hpp"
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

// Another user who may write into the folder may replace the entry: an older version made the
// folder with whatever the umask allowed. Only write permission is taken away.
Result<void> keep_others_out(const std::filesystem::path& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return make_error("cannot read the autostart folder: " + std::string(std::strerror(errno)));
    }
    const mode_t others_write = info.st_mode & (S_IWGRP | S_IWOTH);
    const mode_t tightened = info.st_mode & 07777 & ~others_write;
    if (info.st_uid == geteuid() && others_write != 0 && chmod(folder.c_str(), tightened) != 0) {
        return make_error("cannot protect the autostart folder: " + std::string(std::strerror(errno)));
    }
    return {};
}

// The entry runs its Exec line as the user at every sign-in: one that another user could have
// rewritten (owned by someone else, or writable by group or others, itself or through its folder)
// says nothing about what the user chose.
Result<void> only_the_users(const std::filesystem::path& path, const char* what) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return make_error(std::string("cannot read ") + what + ": " + std::strerror(errno));
    }
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return make_error(std::string(what) + " " + path.string() + " can be changed by other users");
    }
    return {};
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
    // Judged as the file of our own it must be: a link at the entry's name is never followed
    // (its target says nothing of the user's choice), and counts as no entry, so that enabling
    // puts our own file in its place.
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP) return false;
        return make_error("cannot read the autostart entry: " + std::string(std::strerror(errno)));
    }
    struct stat info {};
    const bool is_file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!is_file) {
        ::close(fd);
        return make_error("the autostart entry is not a file");
    }
    if (auto folder = only_the_users(path->parent_path(), "the autostart folder"); !folder) {
        ::close(fd);
        return folder.error();
    }
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return make_error("the autostart entry " + path->string() + " can be changed by other users");
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string cause = std::strerror(errno);
            ::close(fd);
            return make_error("cannot read the autostart entry: " + cause);
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::istringstream entry(text);
    return !switched_off(entry);
}

Result<void> AutostartService::enable() const {
    auto path = entry_path();
    if (!path) return path.error();
    auto executable = running_executable();
    if (!executable) return executable.error();
    const std::filesystem::path folder = path->parent_path();
    if (std::error_code error = create_private_folders(folder)) {
        return make_error("cannot create the autostart folder: " + error.message());
    }
    if (auto tightened = keep_others_out(folder); !tightened) return tightened.error();

    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << entry_name_ << "\n"
         << "Exec=" << desktop_exec_value(*executable) << "\n"
         << "Terminal=false\n"
         << "Hidden=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    if (std::error_code error = replace_private_file(*path, text.str())) {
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
