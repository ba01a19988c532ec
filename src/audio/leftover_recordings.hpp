#pragma once
// Recording files that no recording owns any more. A recording's two files leave the recordings
// folder when the web UI is done with them, or when the recording fails or is cancelled; a
// program that was killed meanwhile (or lost its page) leaves them there. No page of a new run
// knows them, so they are removed when the program starts.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"

namespace app_lib::audio {

// Removes the regular files named "recording-<n>.wav" or "recording-<n>-raw.wav" whose start
// time n (milliseconds since the Unix epoch) lies before `started_before_ms`: a recording of
// this run is named from a later time. Links, folders, special files and every other name are
// left alone; a link in place of the folder is not followed. Answers how many were removed.
std::size_t remove_leftover_recordings(const std::filesystem::path& recordings_folder, uint64_t started_before_ms);

// The start-up step: the removal runs on the worker pool, so the start does not wait for it.
framework::Result<void> remove_leftover_recordings_in_background(const framework::ApplicationHandle& app);

}  // namespace app_lib::audio
