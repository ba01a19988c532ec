#include "store_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/private_files.hpp"
#include "framework/regular_file.hpp"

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

Result<StoreFileContent> read_store_file(const std::filesystem::path& path,
                                         const std::function<const SealKey*()>& key) {
    std::vector<uint8_t> bytes;
    if (int failure = read_regular_file(path, bytes)) {
        if (failure == ENOENT) return StoreFileContent{};
        return make_error("failed to read store file " + path.string() + ": " + read_failure_text(failure));
    }
    const std::string content(bytes.begin(), bytes.end());
    if (is_sealed(content)) {
        const SealKey* seal_key = key();
        auto text = seal_key ? seal_key->open(content) : std::nullopt;
        Json entries = text ? Json::parse(*text, nullptr, false) : Json();
        if (!entries.is_object()) return StoreFileContent{StoreFileContent::Form::Unreadable};
        return StoreFileContent{StoreFileContent::Form::Sealed, std::move(entries)};
    }
    Json entries = Json::parse(content, nullptr, false);
    if (entries.is_discarded()) return StoreFileContent{StoreFileContent::Form::Damaged, Json::object(), "not valid JSON"};
    if (!entries.is_object()) return StoreFileContent{StoreFileContent::Form::Damaged, Json::object(), "not a JSON object"};
    return StoreFileContent{StoreFileContent::Form::Plain, std::move(entries)};
}

Result<void> write_store_file(const std::filesystem::path& path, const Json& entries, const SealKey* key) {
    if (auto created = create_private_folders_or_fail(path.parent_path()); !created) return created.error();

    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return make_error("failed to write store file " + path.string() + ": " + system_error_text());
    // Never throws: text that is not UTF-8 is written with replacement characters.
    std::string text = entries.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (key) text = key->seal(text);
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

Result<std::filesystem::path> set_aside_store_file(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path aside = path.string() + suffix;
    std::error_code error;
    for (int number = 2; std::filesystem::exists(aside, error) || error; ++number) {
        if (error) return make_error("failed to set aside store file " + path.string() + ": " + error.message());
        aside = path.string() + suffix + "-" + std::to_string(number);
    }
    std::filesystem::rename(path, aside, error);
    if (error) return make_error("failed to set aside store file " + path.string() + ": " + error.message());
    return aside;
}

}  // namespace framework::services
