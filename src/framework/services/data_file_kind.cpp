/*
 * Tells data files apart in two independent ways, by their leading bytes and by the extension in
 * their name.
 */
#include "data_file_kind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace framework::services {

bool begins_with_database_header(std::string_view content) { return content.starts_with(kDatabaseHeader); }

bool file_begins_with_database_header(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<char, kDatabaseHeader.size()> header{};
    ssize_t length = ::pread(fd, header.data(), header.size(), 0);
    ::close(fd);
    // A file shorter than the header gives a shorter view, which cannot match.
    return length > 0 && begins_with_database_header(std::string_view(header.data(), static_cast<std::size_t>(length)));
}

bool named_as_store(const std::filesystem::path& file) { return file.extension() == ".json"; }

// Case counts here: `a.DB` is no match.
bool named_as_database(const std::filesystem::path& file) {
    const auto extension = file.extension();
    return extension == ".db" || extension == ".sqlite" || extension == ".sqlite3";
}

}  // namespace framework::services
