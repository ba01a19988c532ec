#pragma once
// Reading a whole file that a caller names but does not control (a store name, a recording
// path): only a regular file is read. The file is opened without waiting, so a FIFO or a device
// in its place never blocks the reading thread, and a folder is refused rather than read.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// What read_regular_file answers when the path names something other than a regular file.
inline constexpr int kNotRegularFile = -1;

// 0 with the file's bytes in `bytes`, or the failure: the system's error number (ENOENT for a
// missing file) or kNotRegularFile.
int read_regular_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// The failure in words: the system's text for its error number, or "not a regular file".
std::string read_failure_text(int failure);

// What a file of this mode is, in words: "a link", "a folder", "a FIFO", "a socket", "a device".
std::string file_kind_name(mode_t mode);
// What stands at `path` (not followed) when it is there but is no regular file.
std::optional<std::string> other_than_regular_file(const std::filesystem::path& path);

}  // namespace framework
