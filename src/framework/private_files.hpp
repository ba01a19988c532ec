#pragma once
// The application's data folder holds the user's transcripts, recordings and log: it is the
// user's alone, whatever the umask. Folders in it are created 0700 and files 0600; what an
// older version left readable by others is tightened at start.
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "result.hpp"

namespace framework {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Creates `folder` and every missing folder above it with mode 0700 (existing ones are left
// as they are). Answers the system's error, as std::filesystem::create_directories does.
std::error_code create_private_folders(const std::filesystem::path& folder);
// The same, failing with "failed to create folder <folder>: <reason>".
Result<void> create_private_folders_or_fail(const std::filesystem::path& folder);

// Replaces the file at `path` with `text` at once: written to a new file beside it (created
// exclusively under a unique name, so never through a link planted there; mode 0600), synced,
// then renamed over `path`. A crash leaves the old file or the new one, never half of one.
// Answers the system's error; the temporary file is gone either way.
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view text);

// Takes group and other permissions away from the data folder (when it exists),
// from the folders in it and from the files in those (two levels: the history database, the
// store files, the log, the recordings and the dictation audio). Links are left alone. Best
// effort: answers the first failure, after trying everything.
Result<void> tighten_private_data(const std::filesystem::path& data_dir);

}  // namespace framework
