/*
 * Deletes recording files whose names carry a start time before a given moment.
 * remove_leftover_recordings_in_background fixes that moment while still on the caller's thread,
 * then spawns the folder scan, whose outcome shows only in the log. Missing application data or
 * audio state simply means no scan.
 */
#include "audio/leftover_recordings.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "audio/files.hpp"
#include "audio/mod.hpp"
#include "audio/text.hpp"
#include "framework/log.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";

// n of "recording-<n>.wav" or "recording-<n>-raw.wav", the names a start gives its files.
std::optional<uint64_t> recording_start_time(std::string_view name) {
    constexpr std::string_view prefix = "recording-", raw = "-raw.wav", processed = ".wav";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    // The longer ending is tested first because "-raw.wav" also ends in ".wav"; otherwise
    // "recording-1700-raw.wav" would leave "1700-raw", which is no number.
    if (name.ends_with(raw)) {
        name.remove_suffix(raw.size());
    } else if (name.ends_with(processed)) {
        name.remove_suffix(processed.size());
    } else {
        return std::nullopt;
    }
    uint64_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The digits must fill the whole rest: an empty rest, trailing characters or a value too large
    // for 64 bits mean the file is left alone.
    if (name.empty() || error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

}  // namespace

std::size_t remove_leftover_recordings(const std::filesystem::path& recordings_folder, uint64_t started_before_ms) {
    // A link in place of the folder is refused, not followed. A missing folder is normal and stays
    // unlogged.
    int folder = ::open(recordings_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno != ENOENT) {
            framework::log::warn(kTarget, "Could not look for leftover recordings: {}", os_error_text(errno));
        }
        return 0;
    }
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        auto started = recording_start_time(entry->d_name);
        // A file started exactly at the limit is kept.
        if (!started || *started >= started_before_ms) continue;
        struct stat info {};
        // Looked up relative to the open folder, so renaming the folder meanwhile does not
        // redirect the scan. Links and folders with matching names are skipped.
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0) {
            ++removed;
        } else {
            framework::log::warn(kTarget, "Could not remove the leftover recording {}: {}", entry->d_name,
                                 os_error_text(errno));
        }
    }
    ::closedir(listing);  // closes `folder` too
    return removed;
}

framework::Result<void> remove_leftover_recordings_in_background(const framework::ApplicationHandle& app) {
    auto data_dir = app.app_data_dir();
    auto audio = app.state<AudioState>();
    if (!data_dir || !audio) return {};  // no folder, nothing left in it
    // Taken now, before any page of this run could start a recording.
    const uint64_t started_before_ms = audio->environment().system_millis();
    app.spawn([folder = *data_dir / kRecordingsFolder, started_before_ms] {
        if (std::size_t removed = remove_leftover_recordings(folder, started_before_ms)) {
            framework::log::info(kTarget, "Removed {} recording files left by an earlier run", removed);
        }
    });
    return {};
}

}  // namespace app_lib::audio
