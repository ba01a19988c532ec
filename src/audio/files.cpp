/*
 * Reads, writes and deletes audio files in two folders under the application data folder, with a
 * separate guard for each. A recording path goes through check_recording_path, which yields two
 * forms: reading uses the place the links lead to, deleting uses the entry itself. An entry id
 * goes through dictation_audio_path, which builds the file name from a small set of characters and
 * so needs no link resolution. New content is put in place by replace_file, so a file appears
 * under its final name only when complete. persist_dictation_audio joins both halves, copying a
 * checked recording to an entry's file.
 */
#include "audio/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "audio/text.hpp"
#include "framework/log.hpp"
#include "framework/private_files.hpp"
#include "framework/regular_file.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";
// Upper bound on the rounds of resolve; when they run out, the path counts as unresolvable and
// check_recording_path refuses it.
constexpr int kMaxLinkSteps = 40;

// Only a regular file is read, opened without waiting: a FIFO in the recordings folder would
// otherwise hold the event loop until someone writes to it.
framework::Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    // Zero means success. kNotRegularFile is a result of its own beside the system's error codes,
    // so it gets its text from another function.
    if (int failure = framework::read_regular_file(path, bytes)) {
        return framework::make_error(failure == framework::kNotRegularFile ? framework::read_failure_text(failure)
                                                                           : os_error_text(failure));
    }
    return bytes;
}

// Puts `bytes` at `path` without ever opening what is there: they go into a new file of the
// same folder, which then takes the entry's place. A link planted at `path` is replaced, not
// followed, and a FIFO there cannot hold the caller. A failure leaves the entry as it was.
framework::Result<void> replace_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The same folder means the same file system, which rename requires. For "a1.wav" the template
    // is ".a1.wav.XXXXXX"; mkostemp overwrites the X's in this very string, so the unlink and
    // rename below use the real name.
    std::string staged = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // Created anew (O_EXCL) and the user's alone, whatever the umask.
    int fd = ::mkostemp(staged.data(), O_CLOEXEC);
    if (fd < 0) return framework::make_error(os_error_text(errno));
    // The error comes in as an argument, read from errno before unlink can change it.
    auto fail = [&staged](int error) {
        ::unlink(staged.c_str());
        return framework::make_error(os_error_text(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes. If 4 of 10 are taken, the next call starts at
        // offset 4 and asks for 6. Empty input skips the loop and still produces an empty file.
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may set errno itself.
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close, so the result is checked before the
    // rename, while the old entry is still in place.
    if (::close(fd) != 0) return fail(errno);
    if (::rename(staged.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

// Whether `inner` lies strictly below `outer`, compared component by component.
bool is_below(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    // Whole components are compared because a text prefix would mislead: "/data/recordings2"
    // starts with "/data/recordings" but is not below it.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *o != *i) return false;
    }
    // Something must be left over after the shared part, so the folder is not below itself and
    // cannot be named as a recording.
    for (; i != inner.end(); ++i) {
        if (!i->empty()) return true;
    }
    return false;
}

// The path with every link followed, also a dangling last link, and no "." or ".." left.
std::optional<std::filesystem::path> resolve(std::filesystem::path path) {
    for (int step = 0; step < kMaxLinkSteps; ++step) {
        std::error_code error;
        // Works for paths that do not exist: the existing part is resolved and the rest only
        // normalised. A dangling last link is therefore left in place. If a.wav links to the
        // absent /tmp/x.wav, round one stops at a.wav, and round two starts from /tmp/x.wav and
        // returns it.
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (error) return std::nullopt;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(resolved, error))) return resolved;
        std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
        if (error) return std::nullopt;
        // A relative link target counts from the folder that holds the link, not from the working
        // directory.
        path = target.is_absolute() ? target : resolved.parent_path() / target;
    }
    return std::nullopt;
}

// The entry `absolute` names: its folder with every link followed, its last part as given (a
// link there stays the link).
std::optional<std::filesystem::path> named_entry(const std::filesystem::path& absolute) {
    const std::filesystem::path name = absolute.filename();
    // A path ending in a separator, "." or ".." has no last part that could be kept as given, so
    // it is resolved as a whole.
    if (name.empty() || name == "." || name == "..") return resolve(absolute);
    auto folder = resolve(absolute.parent_path());
    if (!folder) return std::nullopt;
    return *folder / name;
}

framework::Result<std::filesystem::path> recordings_folder(const framework::ApplicationHandle& app,
                                                           const std::string& failure_prefix) {
    auto data_dir = app.app_data_dir();
    if (!data_dir) return framework::make_error(failure_prefix + ": " + data_dir.error_text());
    return *data_dir / kRecordingsFolder;
}

// Follows links, so a dangling one counts as absent. A status that cannot be read counts as absent
// too.
bool is_present(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

}  // namespace

framework::Result<RecordingPath> check_recording_path(const std::filesystem::path& folder,
                                                      const std::string& file_path,
                                                      const std::string& failure_prefix) {
    const std::string refusal = failure_prefix + ": the path is not inside the recordings folder";
    // System calls end a path at the first NUL, so the path checked here and the file opened later
    // could differ.
    if (file_path.empty() || file_path.find('\0') != std::string::npos) return framework::make_error(refusal);
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file_path, error);
    if (error) return framework::make_error(refusal);
    // The folder is resolved as well, since the other two paths have their links followed; an
    // application data folder reached through a link would otherwise never match.
    auto base = resolve(folder);
    auto named = named_entry(absolute);
    auto target = resolve(absolute);
    // Both forms must pass: a link inside the folder that leads to /etc/hosts has a good `named`
    // but a `target` outside. Each failure gives the same text, so the caller does not learn which
    // test refused the path.
    if (!base || !named || !target || !is_below(*base, *named) || !is_below(*base, *target)) {
        return framework::make_error(refusal);
    }
    return RecordingPath{std::move(*named), std::move(*target)};
}

framework::Result<std::filesystem::path> dictation_audio_path(const std::filesystem::path& app_data_dir,
                                                              const std::string& entry_id) {
    if (entry_id.empty()) return framework::make_error("History entry id is required");
    // Dots and separators are not in the set, so "../x" is refused and the file always sits
    // directly in the folder. Bytes of non-ASCII letters fail as well; "a-1_b" becomes
    // "a-1_b.wav".
    for (char c : entry_id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        if (!allowed) return framework::make_error("History entry id contains invalid characters");
    }
    return app_data_dir / "dictation-audio" / (entry_id + ".wav");
}

framework::Result<std::vector<uint8_t>> read_recording_file(const framework::ApplicationHandle& app,
                                                            const std::string& file_path) {
    const std::string prefix = "Failed to read recording file";
    auto folder = recordings_folder(app, prefix);
    if (!folder) return folder.error();
    auto path = check_recording_path(*folder, file_path, prefix);
    if (!path) return path.error();
    auto bytes = read_whole_file(path->target);
    if (!bytes) return framework::make_error(prefix + ": " + bytes.error_text());
    return bytes;
}

framework::Result<void> delete_recording_file(const framework::ApplicationHandle& app, const std::string& file_path) {
    const std::string prefix = "Failed to delete recording file";
    auto folder = recordings_folder(app, prefix);
    if (!folder) return folder.error();
    auto path = check_recording_path(*folder, file_path, prefix);
    if (!path) return path.error();
    // The entry named, not where a link in its place would lead.
    std::error_code error;
    std::filesystem::remove(path->named, error);
    // An entry that is already gone counts as deleted, so a repeated delete succeeds.
    if (error && error != std::errc::no_such_file_or_directory) {
        return framework::make_error(prefix + ": " + os_error_text(error));
    }
    return {};
}

namespace {

// The dictation functions call this first, so a bad id ends them before a file or folder is
// touched.
framework::Result<std::filesystem::path> entry_path(const framework::ApplicationHandle& app,
                                                    const std::string& entry_id) {
    auto data_dir = app.app_data_dir();
    if (!data_dir) return data_dir.error();
    return dictation_audio_path(*data_dir, entry_id);
}

framework::Result<void> create_dictation_folder(const std::filesystem::path& file) {
    if (std::error_code error = framework::create_private_folders(file.parent_path())) {
        return framework::make_error("Failed to create dictation audio directory: " + os_error_text(error));
    }
    return {};
}

}  // namespace

// The folder has to exist before replace_file runs, because the staged file is created in it. An
// existing recording of the same entry is replaced.
framework::Result<std::string> write_dictation_audio(const framework::ApplicationHandle& app,
                                                     const std::string& entry_id,
                                                     const std::vector<uint8_t>& audio_bytes) {
    auto path = entry_path(app, entry_id);
    if (!path) return path.error();
    if (auto created = create_dictation_folder(*path); !created) return created.error();
    if (auto written = replace_file(*path, audio_bytes); !written) {
        return framework::make_error("Failed to write dictation audio: " + written.error_text());
    }
    return path_text(*path);
}

framework::Result<std::string> persist_dictation_audio(const framework::ApplicationHandle& app,
                                                       const std::string& entry_id,
                                                       const std::string& source_file_path) {
    const std::string prefix = "Failed to persist dictation audio";
    auto path = entry_path(app, entry_id);
    if (!path) return path.error();
    auto folder = recordings_folder(app, prefix);
    if (!folder) return folder.error();
    // Checked before the dictation folder is created, so a refused source leaves nothing behind.
    // The source file itself stays where it is.
    auto source = check_recording_path(*folder, source_file_path, prefix);
    if (!source) return source.error();
    if (auto created = create_dictation_folder(*path); !created) return created.error();
    // Read whole (a recording is a few megabytes) and written as a write is: the entry file is
    // replaced, never opened.
    auto bytes = read_whole_file(source->target);
    if (!bytes) return framework::make_error(prefix + ": " + bytes.error_text());
    if (auto written = replace_file(*path, *bytes); !written) {
        return framework::make_error(prefix + ": " + written.error_text());
    }
    return path_text(*path);
}

// Three outcomes: an error, a success without a value when the entry has no audio, and a success
// with the bytes. Callers must test both layers.
framework::Result<std::optional<std::vector<uint8_t>>> read_dictation_audio(const framework::ApplicationHandle& app,
                                                                            const std::string& entry_id) {
    auto path = entry_path(app, entry_id);
    if (!path) return path.error();
    if (!is_present(*path)) return std::optional<std::vector<uint8_t>>();
    auto bytes = read_whole_file(*path);
    if (!bytes) return framework::make_error("Failed to read dictation audio: " + bytes.error_text());
    return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

framework::Result<std::optional<std::string>> get_dictation_audio_path(const framework::ApplicationHandle& app,
                                                                       const std::string& entry_id) {
    auto path = entry_path(app, entry_id);
    if (!path) return path.error();
    if (!is_present(*path)) return std::optional<std::string>();
    return std::optional<std::string>(path_text(*path));
}

// Removes the entry itself, even if it is a link, and treats a missing file as success.
framework::Result<void> delete_dictation_audio(const framework::ApplicationHandle& app, const std::string& entry_id) {
    auto path = entry_path(app, entry_id);
    if (!path) return path.error();
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return framework::make_error("Failed to delete dictation audio: " + os_error_text(error));
    }
    return {};
}

// Only logs, and leaves the recording's file alone. Dropped recordings are warnings and kept ones
// information; a duration of 1.234 is printed as 1.23, and a missing peak as None.
void log_recording_diagnostics(float duration_secs, std::optional<float> peak_db, bool is_silent,
                               const std::string& reason) {
    const std::string peak = peak_db ? "Some(" + format_f32_debug(*peak_db) + ")" : std::string("None");
    const std::string said = escape_control(framework::log::supplied_text(reason));
    if (is_silent) {
        framework::log::warn(kTarget, "recording_diagnostics: DROPPED as silent \u2014 reason={} duration_secs={:.2f} peak_db={}",
                             said, duration_secs, peak);
    } else {
        framework::log::info(kTarget, "recording_diagnostics: kept \u2014 reason={} duration_secs={:.2f} peak_db={}",
                             said, duration_secs, peak);
    }
}

}  // namespace app_lib::audio
