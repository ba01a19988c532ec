#pragma once
// Recording files after a stop, dictation audio kept per history entry, and the web UI's
// verdict on each recording. Recording paths from the page are confined to the recordings
// folder; entry ids can never leave the dictation-audio folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"

namespace app_lib::audio {

// The folder of the recordings' files, under the application data folder.
inline constexpr const char* kRecordingsFolder = "recordings";

// A path from the page, checked against the recordings folder.
struct RecordingPath {
    std::filesystem::path named;   // the entry the path names: its folder resolved, its last part as given
    std::filesystem::path target;  // where it leads once every link is followed
};

// Both forms of `file_path` when both lie inside the recordings folder (whether or not the
// file exists): a link from outside into the folder is refused like a link out of it.
// Otherwise "<failure prefix>: ..." and nothing is touched.
framework::Result<RecordingPath> check_recording_path(const std::filesystem::path& recordings_folder,
                                                      const std::string& file_path,
                                                      const std::string& failure_prefix);

// <app data>/dictation-audio/<entry id>.wav, or "History entry id is required" /
// "History entry id contains invalid characters".
framework::Result<std::filesystem::path> dictation_audio_path(const std::filesystem::path& app_data_dir,
                                                              const std::string& entry_id);

// --- command bodies ---
framework::Result<std::vector<uint8_t>> read_recording_file(const framework::ApplicationHandle& app,
                                                            const std::string& file_path);
framework::Result<void> delete_recording_file(const framework::ApplicationHandle& app, const std::string& file_path);
framework::Result<std::string> write_dictation_audio(const framework::ApplicationHandle& app,
                                                     const std::string& entry_id,
                                                     const std::vector<uint8_t>& audio_bytes);
framework::Result<std::string> persist_dictation_audio(const framework::ApplicationHandle& app,
                                                       const std::string& entry_id,
                                                       const std::string& source_file_path);
framework::Result<std::optional<std::vector<uint8_t>>> read_dictation_audio(const framework::ApplicationHandle& app,
                                                                            const std::string& entry_id);
framework::Result<std::optional<std::string>> get_dictation_audio_path(const framework::ApplicationHandle& app,
                                                                       const std::string& entry_id);
framework::Result<void> delete_dictation_audio(const framework::ApplicationHandle& app, const std::string& entry_id);
void log_recording_diagnostics(float duration_secs, std::optional<float> peak_db, bool is_silent,
                               const std::string& reason);

}  // namespace app_lib::audio
