#include "store_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace framework::services {

namespace {

std::string system_error_text() { return std::strerror(errno); }

bool write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t done = write(fd, text.data() + written, text.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

Result<std::optional<Json>> read_store_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error) return std::optional<Json>();
        return make_error("failed to read store file " + path.string());
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json entries = Json::parse(text, nullptr, false);
    if (entries.is_discarded()) return make_error("failed to parse store file " + path.string() + ": not valid JSON");
    if (!entries.is_object()) return make_error("failed to parse store file " + path.string() + ": not a JSON object");
    return std::optional<Json>(std::move(entries));
}

Result<void> write_store_file(const std::filesystem::path& path, const Json& entries) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return make_error("failed to create folder " + path.parent_path().string() + ": " + error.message());

    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return make_error("failed to write store file " + path.string() + ": " + system_error_text());
    // Never throws: text that is not UTF-8 is written with replacement characters.
    std::string text = entries.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    bool written = write_all(fd, text) && fsync(fd) == 0;
    std::string cause = written ? std::string() : system_error_text();
    close(fd);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written) cause = system_error_text();
        unlink(temporary.c_str());
        return make_error("failed to write store file " + path.string() + ": " + cause);
    }
    sync_folder(path.parent_path());
    return {};
}

}  // namespace framework::services
