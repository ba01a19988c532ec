/*
 * Creates private folders, replaces files as a whole, and takes group and other rights away from
 * existing data. Failures come back as values: an error_code, or an Error whose text names the
 * path.
 */
#include "private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace framework {

namespace {

// How deep below the data folder existing entries are tightened: its own entries and theirs.
constexpr int kTightenedLevels = 2;

// Call it directly after the failed call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t done = write(fd, text.data(), text.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take only part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// Flushes the folder entry itself, so a rename survives a crash. This is best effort: failures are
// not reported.
void sync_folder(const std::filesystem::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Goes on after a failure so that the remaining entries are still tightened; only the first
// failure is kept.
void tighten(const std::filesystem::path& path, int levels_below, std::optional<Error>& first_failure) {
    struct stat info {};
    // lstat does not follow symbolic links, so a link is skipped below and its target keeps its
    // mode.
    if (lstat(path.c_str(), &info) != 0) return;  // not made yet, or gone meanwhile
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode)) return;
    // Only group and other lose their rights; what the owner may do stays.
    const mode_t wanted = info.st_mode & 0700;
    // The 07777 mask also covers the set-id and sticky bits: 0644 becomes 0600, 02755 becomes
    // 0700, and 0600 needs no chmod.
    if ((info.st_mode & 07777) != wanted && chmod(path.c_str(), wanted) != 0 && !first_failure) {
        first_failure = make_error("failed to protect " + path.string() + ": " + std::strerror(errno));
    }
    // Starting at 2, the data folder has level 2, its entries 1 and their entries 0, where the
    // descent stops.
    if (!folder || levels_below == 0) return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        tighten(entry.path(), levels_below - 1, first_failure);
    }
    if (error && !first_failure) first_failure = make_error("failed to list " + path.string() + ": " + error.message());
}

}  // namespace

std::error_code create_private_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path step = folder; !step.empty(); step = step.parent_path()) {
        struct stat info {};
        if (stat(step.c_str(), &info) == 0) break;
        missing.push_back(step);
        // The root is its own parent, so without this check the walk would not end there.
        if (step == step.parent_path()) break;
    }
    // Collected from the deepest up, so made in reverse: for /a/b/c with only /a present, /a/b
    // comes before /a/b/c.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another thread or process may create it at the same moment: that is no failure.
        if (mkdir(it->c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return {errno, std::system_category()};
    }
    return {};
}

Result<void> create_private_folders_or_fail(const std::filesystem::path& folder) {
    if (std::error_code error = create_private_folders(folder)) {
        return make_error("failed to create folder " + folder.string() + ": " + error.message());
    }
    return {};
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view text) {
    std::string temporary = path.string() + ".tmp-XXXXXX";
    // The temporary file sits beside the target because rename() works only within one file
    // system; mkostemp creates it with mode 0600.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return last_error();
    // The data is flushed before the rename, so the final name never points to unwritten content.
    // The error is read before close() can change errno.
    std::error_code failure = write_all(fd, text) && fsync(fd) == 0 ? std::error_code() : last_error();
    close(fd);
    if (!failure && std::rename(temporary.c_str(), path.c_str()) != 0) failure = last_error();
    if (failure) {
        unlink(temporary.c_str());
        return failure;
    }
    sync_folder(path.parent_path());
    return {};
}

Result<void> tighten_private_data(const std::filesystem::path& data_dir) {
    std::optional<Error> first_failure;
    tighten(data_dir, kTightenedLevels, first_failure);
    if (first_failure) return *first_failure;
    return {};
}

}  // namespace framework
