// The recording, file and permission commands through the command bridge, as a page calls them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/mod.hpp"
#include "commands.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_consent_store.hpp"
#include "platform/sim/sim_process_launcher.hpp"

using namespace framework;

namespace {

// A headless application with simulated devices and a data folder of its own. The runner comes
// last because it needs the other members.
struct BridgeApp {
    std::filesystem::path home;
    std::shared_ptr<headless::HeadlessBackend> backend = std::make_shared<headless::HeadlessBackend>();
    std::shared_ptr<platform::sim::SimAudioHost> host = std::make_shared<platform::sim::SimAudioHost>();
    std::shared_ptr<platform::sim::SimConsentStore> consent = std::make_shared<platform::sim::SimConsentStore>();
    std::shared_ptr<platform::sim::SimProcessLauncher> launcher = std::make_shared<platform::sim::SimProcessLauncher>();
    std::unique_ptr<headless::HeadlessRunner> runner;

    BridgeApp() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zarn-bridge-XXXXXX";
        home = mkdtemp(pattern);
        // Set before the application is built, so that recordings and dictation audio land under
        // the temporary folder. The variable belongs to the whole process, so two of these objects
        // must not be used side by side.
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        platform::sim::SimDeviceSpec mic;
        mic.name = "Mic";
        mic.default_config = platform::StreamConfig{1, 48000, platform::SampleFormat::I16};
        mic.ranges = std::vector<platform::SupportedInputRange>{};
        host->set_default(host->add_device(mic));

        Builder builder(backend);
        builder.manage(std::make_shared<app_lib::audio::AudioState>(host));
        // Registered under the interface type, not the simulated class, because that is the type
        // the commands can know.
        builder.manage<platform::AudioHost>(host);
        builder.manage<platform::ConsentStore>(consent);
        builder.manage<platform::ProcessLauncher>(launcher);
        builder.invoke_handler(app_lib::commands::dispatch_command);
        AppConfig config;
        config.identifier = "com.example.bridge";
        config.windows.push_back(WindowConfig{.label = "main"});
        auto built = builder.build(std::move(config));
        runner = std::make_unique<headless::HeadlessRunner>(backend, std::move(**built));
    }
    ~BridgeApp() {
        // The application must be gone before its folder is removed. Left to the member
        // destructors, that would happen after this body.
        runner.reset();
        std::filesystem::remove_all(home);
    }
    // Blocks until the command has answered. A failed command carries its error text in value,
    // which is why tests compare value with plain messages.
    Answer call(const std::string& command, Json payload = Json::object()) {
        return runner->invoke_and_wait("main", command, std::move(payload));
    }
};

}  // namespace

// Follows one recording from start to deletion. The device delivers 48000 samples a second while
// the answer promises 16000, so the test also tells the raw file from the streamed audio.
TEST(RecordingCommands, StartStreamStopAndReadBackOverTheBridge) {
    BridgeApp app;
    EXPECT_EQ(app.call("list_input_devices").value, Json::parse(R"([{"name":"Mic","is_default":true}])"));
    EXPECT_EQ(app.call("is_recording_active").value, false);
    auto started = app.call("start_recording", Json{{"streamPcm", true}, {"deviceName", nullptr}});
    ASSERT_TRUE(started.ok) << started.value;
    // Comparing the dumped text also fixes the order of the members, which a comparison of values
    // might not.
    EXPECT_EQ(started.value.dump(),
              R"({"sample_rate":16000,"requested_device":null,"selected_device":"Mic","used_fallback":false})");
    EXPECT_EQ(app.call("start_recording").value, "Already recording");
    EXPECT_EQ(app.call("is_recording_active").value, true);
    // 4800 samples at 48000 Hz are 100 ms, enough for a whole frame. The 480 that follow are 10 ms
    // and stay behind as a remainder.
    app.host->last_stream()->push(std::vector<int16_t>(4800, 1000));  // frame 0 goes out
    app.host->last_stream()->push(std::vector<int16_t>(480, 1000));   // waits for the stop
    // Without this wait the stop could overtake samples still on their way, and the duration and
    // file size below would vary.
    ASSERT_TRUE(app.host->last_stream()->wait_delivered());

    auto stopped = app.call("stop_recording");
    ASSERT_TRUE(stopped.ok) << stopped.value;
    std::vector<std::string> keys;
    for (auto& item : stopped.value.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"file_path", "raw_file_path", "duration_secs", "sample_rate",
                                              "final_pcm_frame", "final_pcm_frame_sequence", "last_pcm_sequence"}));
    // 4800 plus 480 samples make 5280, and 5280 / 48000 is 0.11 seconds.
    EXPECT_EQ(stopped.value["duration_secs"], 0.11);
    // The 10 ms remainder goes out with the stop answer as frame 1, following frame 0, so it is
    // also the last sequence number.
    EXPECT_EQ(stopped.value["final_pcm_frame_sequence"], 1);
    EXPECT_EQ(stopped.value["last_pcm_sequence"], 1);

    auto bytes = app.call("read_recording_file", Json{{"filePath", stopped.value["raw_file_path"]}});
    ASSERT_TRUE(bytes.ok) << bytes.value;
    ASSERT_TRUE(bytes.value.is_array());
    // A 44-byte WAV header and 5280 samples of two bytes give 10604. The raw file therefore keeps
    // the device's rate.
    EXPECT_EQ(bytes.value.size(), 44u + 2 * 5280);
    EXPECT_EQ(bytes.value[0], 82);  // "RIFF"
    auto kept = app.call("persist_dictation_audio",
                         Json{{"entryId", "e-1"}, {"sourceFilePath", stopped.value["raw_file_path"]}});
    ASSERT_TRUE(kept.ok) << kept.value;
    // Persisting copies the bytes unchanged, so both read commands must give the same array.
    EXPECT_EQ(app.call("read_dictation_audio", Json{{"entryId", "e-1"}}).value, bytes.value);
    EXPECT_TRUE(app.call("delete_recording_file", Json{{"filePath", stopped.value["raw_file_path"]}}).ok);
    // The refusal is about where the path lies, whether or not the file exists.
    EXPECT_EQ(app.call("read_recording_file", Json{{"filePath", "/etc/hostname"}}).value,
              "Failed to read recording file: the path is not inside the recordings folder");
    EXPECT_EQ(app.call("stop_recording").value, "Not recording");
    // Stopping without a recording is an error, but cancelling without one succeeds quietly.
    EXPECT_EQ(app.call("cancel_recording").value, nullptr);
}

TEST(RecordingCommands, ArgumentsAndAnswersOfTheSmallCommands) {
    BridgeApp app;
    // Audio has to arrive as an array of numbers; a string is refused, and so is the 256 below,
    // which does not fit in a byte.
    EXPECT_FALSE(app.call("write_dictation_audio", Json{{"entryId", "e"}, {"audioBytes", "UklGRg=="}}).ok);
    EXPECT_FALSE(app.call("write_dictation_audio", Json{{"entryId", "e"}, {"audioBytes", {1, 256}}}).ok);
    auto written = app.call("write_dictation_audio", Json{{"entryId", "e"}, {"audioBytes", {82, 73}}});
    ASSERT_TRUE(written.ok);
    EXPECT_TRUE(written.value.is_string());
    EXPECT_EQ(app.call("get_dictation_audio_path", Json{{"entryId", "e"}}).value, written.value);
    // An entry without audio is answered with null, not with an error.
    EXPECT_EQ(app.call("get_dictation_audio_path", Json{{"entryId", "f"}}).value, nullptr);
    EXPECT_EQ(app.call("delete_dictation_audio", Json{{"entryId", "a.b"}}).value,
              "History entry id contains invalid characters");
    // A peak given as null is accepted. The call further down leaves out both the peak and the
    // reason, and is refused.
    EXPECT_EQ(app.call("log_recording_diagnostics",
                       Json{{"durationSecs", 2}, {"peakDb", nullptr}, {"isSilent", false}, {"reason", "ok"}})
                  .value,
              nullptr);
    EXPECT_FALSE(app.call("log_recording_diagnostics", Json{{"durationSecs", 2}, {"isSilent", false}}).ok);

    app.consent->set("NonPackaged", "Deny");
    EXPECT_EQ(app.call("get_permission_statuses").value.dump(), R"({"microphone":"denied","accessibility":"authorized"})");
    EXPECT_EQ(app.call("request_permission", Json{{"permission", "accessibility"}}).value, nullptr);
    // An unknown permission name fails instead of being ignored.
    EXPECT_FALSE(app.call("request_permission", Json{{"permission", "camera"}}).ok);
    EXPECT_EQ(app.call("open_permission_settings", Json{{"permission", "microphone"}}).value, nullptr);
    // One launch in total: the accessibility request above started no program.
    EXPECT_EQ(app.launcher->launches().size(), 1u);
}
