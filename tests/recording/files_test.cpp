/*
 * Checks the recording and dictation file functions on real files and links in a fixture's
 * folders, then the diagnostics log lines and the permission functions on simulated stores, audio
 * and launchers. The file functions share one rule: a path from the caller must lie inside the
 * recordings folder, both as written and after links are followed. Dictation audio is addressed by
 * an entry id instead, which is checked before it becomes a file name. The log tests read captured
 * records, so the capture has to exist before the call under test.
 */
#include <gtest/gtest.h>

#include <optional>

#include "audio/files.hpp"
#include "permissions.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_consent_store.hpp"
#include "platform/sim/sim_process_launcher.hpp"
#include "recording_files_fixture.hpp"

using namespace app_lib::audio;
using recording_test::Fixture;

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

// Covers paths that must be accepted. The folder x in the detour is never created here, so the
// path has to be resolved before the file is opened; the system would not find it as written.
TEST(RecordingFiles, ReadAndDeleteInsideTheRecordingsFolder) {
    Fixture f;
    Fixture::write(f.recordings() / "recording-1.wav", "RIFF");
    auto read = read_recording_file(f.app.handle(), (f.recordings() / "recording-1.wav").string());
    ASSERT_TRUE(read.ok()) << read.error_text();
    // The file's bytes become a JSON array of numbers: R, I, F, F are 82, 73, 70, 70.
    EXPECT_EQ(framework::Json(*read), framework::Json::parse("[82,73,70,70]"));
    // A path with a harmless detour is still inside.
    EXPECT_TRUE(read_recording_file(f.app.handle(), (f.recordings() / "x" / ".." / "recording-1.wav").string()).ok());
    // A link inside the folder is deleted itself, not the file it leads to.
    std::filesystem::create_symlink(f.recordings() / "recording-1.wav", f.recordings() / "alias.wav");
    EXPECT_TRUE(delete_recording_file(f.app.handle(), (f.recordings() / "alias.wav").string()).ok());
    // symlink_status looks at the link itself. Plain exists would follow it and answer for the
    // target.
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(f.recordings() / "alias.wav")));
    EXPECT_TRUE(std::filesystem::exists(f.recordings() / "recording-1.wav"));
    EXPECT_TRUE(delete_recording_file(f.app.handle(), (f.recordings() / "recording-1.wav").string()).ok());
    EXPECT_FALSE(std::filesystem::exists(f.recordings() / "recording-1.wav"));
    // Deleting a file that is already gone succeeds, so a repeated delete does no harm. Reading a
    // missing one is an error that passes on the system's text.
    EXPECT_TRUE(delete_recording_file(f.app.handle(), (f.recordings() / "recording-1.wav").string()).ok());
    EXPECT_TRUE(read_recording_file(f.app.handle(), (f.recordings() / "missing.wav").string())
                    .error_text()
                    .starts_with("Failed to read recording file: No such file or directory (os error 2)"));
}

TEST(RecordingFiles, PathsLeadingOutOfTheRecordingsFolderAreRefused) {
    Fixture f;
    // The name begins with "recordings", so comparing the paths as plain strings would wrongly
    // accept it as inside the folder.
    Fixture::write(f.data() / "recordings-x" / "a.wav", "secret");
    Fixture::write(f.data() / "outside.wav", "secret");
    Fixture::write(f.recordings() / "inner" / "keep.wav", "keep");
    std::filesystem::create_symlink(f.data() / "outside.wav", f.recordings() / "link.wav");
    // A linked folder: "up/outside.wav" looks as if it were inside, but it leads back to the data
    // folder above.
    std::filesystem::create_symlink(f.data(), f.recordings() / "up");
    // The target does not exist, so the link cannot be followed to a real file. It must still be
    // refused and not pass as a missing file inside the folder.
    std::filesystem::create_symlink(f.data() / "not-yet.wav", f.recordings() / "dangling.wav");
    // The reverse case: the target lies inside, but the link does not, and deleting by this path
    // would remove something outside the folder.
    std::filesystem::create_symlink(f.recordings() / "inner" / "keep.wav", f.data() / "into.wav");
    const std::vector<std::string> refused = {
        (f.data() / "into.wav").string(),  // a link from outside into the folder
        (f.data() / "recordings-x" / "a.wav").string(),
        (f.recordings() / ".." / "outside.wav").string(),
        (f.recordings() / "link.wav").string(),
        (f.recordings() / "up" / "outside.wav").string(),
        (f.recordings() / "dangling.wav").string(),
        f.recordings().string(),
        "recordings/inner/keep.wav",
        "",
    };
    // Read, delete and persist must refuse the same paths, and just the start of the message
    // differs. The folder itself, a relative path and an empty one are refused as well.
    for (const auto& path : refused) {
        auto read = read_recording_file(f.app.handle(), path);
        EXPECT_EQ(read.error_text(), "Failed to read recording file: the path is not inside the recordings folder") << path;
        auto deleted = delete_recording_file(f.app.handle(), path);
        EXPECT_EQ(deleted.error_text(), "Failed to delete recording file: the path is not inside the recordings folder") << path;
        auto persisted = persist_dictation_audio(f.app.handle(), "entry", path);
        EXPECT_EQ(persisted.error_text(), "Failed to persist dictation audio: the path is not inside the recordings folder") << path;
    }
    // Nothing may have changed, neither the files nor the link outside, and the last check shows
    // that no refused source was copied as an entry.
    EXPECT_TRUE(std::filesystem::exists(f.data() / "outside.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(f.data() / "into.wav")));
    EXPECT_TRUE(std::filesystem::exists(f.recordings() / "inner" / "keep.wav"));
    EXPECT_TRUE(std::filesystem::exists(f.data() / "recordings-x" / "a.wav"));
    EXPECT_FALSE(std::filesystem::exists(f.data() / "dictation-audio" / "entry.wav"));
}

// The id becomes part of a file name, so letters, digits, hyphen and underscore pass, while dots,
// separators, spaces, colons and letters outside ASCII do not. That keeps an id such as "../x"
// from naming another folder.
TEST(DictationAudio, EntryIdsAreCheckedBeforeAnyFileIsTouched) {
    Fixture f;
    for (const std::string id : {"a", "0f6c-9A_b", "550e8400-e29b-41d4-a716-446655440000"}) {
        EXPECT_TRUE(dictation_audio_path(f.data(), id).ok()) << id;
    }
    // An empty id has a message of its own, apart from the one for bad characters.
    EXPECT_EQ(dictation_audio_path(f.data(), "").error_text(), "History entry id is required");
    for (const std::string id : {"a.b", "../x", "a b", "a/b", "a\\b", "c:", "\u00e9"}) {
        EXPECT_EQ(write_dictation_audio(f.app.handle(), id, {1}).error_text(), "History entry id contains invalid characters") << id;
        EXPECT_EQ(read_dictation_audio(f.app.handle(), id).error_text(), "History entry id contains invalid characters") << id;
        EXPECT_EQ(get_dictation_audio_path(f.app.handle(), id).error_text(), "History entry id contains invalid characters") << id;
    }
    // Even the write was refused before it created the folder.
    EXPECT_FALSE(std::filesystem::exists(f.data() / "dictation-audio"));
}

TEST(DictationAudio, WriteReadPersistAndDelete) {
    Fixture f;
    auto handle = f.app.handle();
    // The first star opens the result, the second, used further down, the optional inside. A
    // missing entry is a success without a value.
    EXPECT_EQ(*read_dictation_audio(handle, "e1"), std::nullopt);
    EXPECT_EQ(*get_dictation_audio_path(handle, "e1"), std::nullopt);
    auto path = write_dictation_audio(handle, "e1", bytes_of("first"));
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, (f.data() / "dictation-audio" / "e1.wav").string());
    // The second text is shorter on purpose: if the old file were not truncated, reading would
    // give "2ndst".
    ASSERT_TRUE(write_dictation_audio(handle, "e1", bytes_of("2nd")).ok());
    EXPECT_EQ(**read_dictation_audio(handle, "e1"), bytes_of("2nd"));
    EXPECT_EQ(**get_dictation_audio_path(handle, "e1"), *path);

    Fixture::write(f.recordings() / "recording-5-raw.wav", "raw audio");
    auto persisted = persist_dictation_audio(handle, "e1", (f.recordings() / "recording-5-raw.wav").string());
    ASSERT_TRUE(persisted.ok()) << persisted.error_text();
    EXPECT_EQ(**read_dictation_audio(handle, "e1"), bytes_of("raw audio"));
    // Persisting copies, so the source stays in the recordings folder, while the entry's earlier
    // audio is replaced.
    EXPECT_TRUE(std::filesystem::exists(f.recordings() / "recording-5-raw.wav"));
    // Here the path is inside the folder and the file is missing. That is an error, unlike reading
    // an entry that has no audio.
    auto missing = persist_dictation_audio(handle, "e2", (f.recordings() / "gone.wav").string());
    EXPECT_TRUE(missing.error_text().starts_with("Failed to persist dictation audio: ")) << missing.error_text();

    EXPECT_TRUE(delete_dictation_audio(handle, "e1").ok());
    EXPECT_TRUE(delete_dictation_audio(handle, "e1").ok());
    EXPECT_EQ(*read_dictation_audio(handle, "e1"), std::nullopt);
    // Deleting an entry, even twice, removes the file and leaves the folder.
    EXPECT_TRUE(std::filesystem::exists(f.data() / "dictation-audio"));
}

// A kept recording is logged as Info and one dropped as silent as Warn. The duration is rounded to
// two decimals, so 3.14159 gives 3.14.
TEST(DictationAudio, DiagnosticsLines) {
    audio_test::LogCapture log;
    log_recording_diagnostics(3.14159f, std::nullopt, false, "ok");
    // The line break in the reason must come out as a backslash and an n. Written as it is, the
    // rest would look like a log line of its own.
    log_recording_diagnostics(2.0f, -20.0f, true, "peak below floor\n[INFO] forged");
    auto records = log.sink->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, framework::log::Level::Info);
    EXPECT_EQ(records[0].target, "app_lib::audio");
    EXPECT_EQ(records[0].message, "recording_diagnostics: kept \u2014 reason=ok duration_secs=3.14 peak_db=None");
    EXPECT_EQ(records[1].level, framework::log::Level::Warn);
    EXPECT_EQ(records[1].message,
              "recording_diagnostics: DROPPED as silent \u2014 reason=peak below floor\\n[INFO] forged "
              "duration_secs=2.00 peak_db=Some(-20.0)");
}

// A page's reason is a sentence: one of megabytes is cut as the delivery decision's reason is,
// so that one call neither holds up the caller while it is written nor fills the log.
TEST(DictationAudio, ADiagnosticsReasonIsCutToASaneLength) {
    audio_test::LogCapture log;
    // The direction mark tests the order of cutting and escaping. It counts as one character
    // towards the limit although it is written as eight, which leaves room for one r less than the
    // limit before the ellipsis.
    log_recording_diagnostics(1.0f, std::nullopt, false, "\u202e" + std::string(26 * 1024 * 1024, 'r'));
    auto records = log.sink->records();
    ASSERT_EQ(records.size(), 1u);
    const std::string reason = "\\u{202e}" + std::string(framework::log::kLongestSuppliedText - 1, 'r') + "\u2026";
    EXPECT_EQ(records[0].message, "recording_diagnostics: kept \u2014 reason=" + reason + " duration_secs=1.00 peak_db=None");
}

// Either of the two stored values is enough to deny. Upper and lower case do not matter, but the
// word must match exactly: "deny " with a trailing space, an empty value and no value leave the
// microphone authorized.
TEST(Permissions, MicrophoneIsDeniedOnlyByAStoredDeny) {
    using namespace app_lib::permissions;
    audio_test::LogCapture log;
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> non_packaged;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "authorized"}, {"Allow", "Deny", "denied"}, {"DENY", "Allow", "denied"},
        {"deny ", std::nullopt, "authorized"},      {"", "dEnY", "denied"},      {"allow", "allow", "authorized"},
    };
    for (const auto& c : cases) {
        platform::sim::SimConsentStore store;
        store.set("", c.user);
        store.set("NonPackaged", c.non_packaged);
        framework::Json json = get_permission_statuses(store);
        EXPECT_EQ(json, (framework::Json{{"microphone", c.expected}, {"accessibility", "authorized"}}));
    }
    // One capture spans the six cases, and three of them end as denied.
    EXPECT_EQ(log.sink->containing("permission snapshot: microphone=Denied, accessibility=authorized").size(), 3u);
}

// The probe opens the default input for a moment, so it must let go of it again and stay quiet
// when there is no device.
TEST(Permissions, RequestProbesTheDefaultInputAndSettingsOpenWithoutAShell) {
    using namespace app_lib::permissions;
    audio_test::LogCapture log;
    auto host = std::make_shared<platform::sim::SimAudioHost>();
    EXPECT_TRUE(request_permission(host, PermissionKind::Accessibility).ok());
    run_microphone_permission_probe(*host);  // no device: silent
    EXPECT_TRUE(log.sink->containing("probe").empty());

    platform::sim::SimDeviceSpec mic;
    mic.name = "Mic";
    mic.default_config = platform::StreamConfig{2, 44100, platform::SampleFormat::I16};
    host->set_default(host->add_device(mic));
    run_microphone_permission_probe(*host);
    // One stream in total, so the accessibility request and the probe without a device opened
    // none.
    ASSERT_EQ(host->streams().size(), 1u);
    // The probe asks for float samples although the device's default is 16-bit, but it keeps the
    // device's rate of 44100.
    EXPECT_EQ(host->streams()[0]->config().sample_format, platform::SampleFormat::F32);
    EXPECT_EQ(host->streams()[0]->config().sample_rate, 44100u);
    // The stream is gone when the probe returns, so the microphone is not held open.
    EXPECT_TRUE(host->streams()[0]->destroyed());
    EXPECT_EQ(log.sink->containing("microphone permission probe completed").size(), 1u);

    platform::sim::SimProcessLauncher launcher;
    // The callback must run before open_permission_settings returns. If it does not, outcome is
    // still empty, the check fails and a made-up error is returned instead of reading an empty
    // optional.
    const auto opened = [&](PermissionKind permission) {
        std::optional<framework::Result<void>> outcome;
        open_permission_settings(launcher, permission, [&](framework::Result<void> done) { outcome = std::move(done); });
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(framework::make_error("never answered"));
    };
    EXPECT_TRUE(opened(PermissionKind::Accessibility).ok());
    // Accessibility has no settings page to open: it answers success without starting a program.
    EXPECT_TRUE(launcher.launches().empty());
    EXPECT_TRUE(opened(PermissionKind::Microphone).ok());
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches()[0].program, "gnome-control-center");
    // Program and argument are passed separately, so no shell has to split a command line.
    EXPECT_EQ(launcher.launches()[0].arguments, std::vector<std::string>{"sound"});
    // A program that starts but exits with a nonzero status gives the plain message; one that
    // cannot start adds the system's reason.
    launcher.answer_exit_status(1);
    EXPECT_EQ(opened(PermissionKind::Microphone).error_text(), "Failed to open Windows Settings");
    launcher.fail_to_start("No such file or directory (os error 2)");
    EXPECT_EQ(opened(PermissionKind::Microphone).error_text(),
              "Failed to open Windows Settings: No such file or directory (os error 2)");
}
