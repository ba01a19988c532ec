/*
 * Runs commands by name through dispatch_command in a headless application and checks the answers:
 * unknown names, argument errors, results and exceptions. Most tests send the call from the window
 * `main` with invoke_and_wait, which hands back the answer. Two build the Invocation by hand on
 * the main thread, because they check when or on which thread the responder is called: a plain
 * call answers before dispatch returns, a task answers later from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <future>
#include <thread>

#include "commands.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"
#include "hotkey/hotkey_state.hpp"
#include "platform/process_launcher.hpp"
#include "support/log_capture.hpp"

using namespace framework;
using app_lib::commands::dispatch_command;

namespace {

// The backend is declared before the runner, so it is destroyed after it; the runner is built on
// this backend.
struct DispatchApp {
    std::shared_ptr<headless::HeadlessBackend> backend = std::make_shared<headless::HeadlessBackend>();
    std::unique_ptr<headless::HeadlessRunner> runner;

    DispatchApp() {
        Builder builder(backend);
        // As the start-up does: the hotkey commands take this state before their arguments.
        builder.manage(app_lib::hotkey::default_hotkey_state(std::make_shared<app_lib::keyboard_hook::KeyboardHook>()));
        builder.invoke_handler(dispatch_command);
        AppConfig config;
        config.identifier = "com.example.dispatch";
        // The label is the one that call() names as the sender.
        config.windows.push_back(WindowConfig{.label = "main"});
        auto built = builder.build(std::move(config));
        runner = std::make_unique<headless::HeadlessRunner>(backend, std::move(**built));
    }

    // The payload defaults to an empty object, which suits commands without arguments; a byte
    // vector can be passed in place of JSON.
    Answer call(const std::string& command, Payload payload = Json::object()) {
        return runner->invoke_and_wait("main", command, std::move(payload));
    }
};

std::string arg_error(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

}  // namespace

// Each name is off by case, a space or a missing last letter. The error repeats the name
// unchanged, spaces included, so a lookup that trimmed or lowered it first would fail here.
TEST(Dispatcher, NamesMatchExactly) {
    DispatchApp app;
    for (std::string name : {"Get_desktop_runtime_info", " get_desktop_runtime_info", "get_desktop_runtime_info ",
                             "get_desktop_runtime_inf", "GET_DESKTOP_RUNTIME_INFO"}) {
        auto answer = app.call(name);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value, "Command " + name + " not found");
    }
}

// The fixed count has to be raised or lowered with the table. The set catches what the count
// cannot: a name entered twice in place of another still gives 47 names, but only 46 different
// ones.
TEST(Dispatcher, TableHoldsEveryCommandOnce) {
    auto names = app_lib::commands::command_names();
    EXPECT_EQ(names.size(), 47u);
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
}

// Arguments are decoded in the order of the command table, not of the payload, and the first
// failure is the whole answer. With streamPcm "yes" and deviceName 3 both are wrong, but only
// streamPcm is reported; once streamPcm is null, which an optional argument accepts, the error
// moves on to deviceName.
TEST(Dispatcher, FirstFailingArgumentInTableOrderAnswers) {
    DispatchApp app;
    struct Case {
        const char* command;
        Json payload;
        std::string expected;
    };
    // The rows for durationSecs and peakDb go past the range of f32, which ends near 3.4e38: 1e300
    // and -1e39 are valid as JSON numbers but must be refused, not turned into infinity.
    const Case cases[] = {
        {"set_action_trigger", Json::object(), arg_error("actionId", "set_action_trigger", "missing required key actionId")},
        {"set_action_trigger", Json{{"actionId", "recording"}, {"recordingTrigger", "right_control"}},
         arg_error("shortcut", "set_action_trigger", "missing required key shortcut")},
        {"start_recording", Json{{"streamPcm", "yes"}, {"deviceName", 3}},
         arg_error("streamPcm", "start_recording", "invalid type: string \"yes\", expected a boolean")},
        {"start_recording", Json{{"streamPcm", nullptr}, {"deviceName", 3}},
         arg_error("deviceName", "start_recording", "invalid type: integer `3`, expected a string")},
        {"write_dictation_audio", Json{{"entryId", "a"}, {"audioBytes", "AAEC"}},
         arg_error("audioBytes", "write_dictation_audio", "invalid type: string \"AAEC\", expected a sequence")},
        {"write_dictation_audio", Json{{"entryId", "a"}, {"audioBytes", {1, 256}}},
         arg_error("audioBytes", "write_dictation_audio", "invalid value: integer `256`, expected u8")},
        {"show_transcription_notification", Json{{"text", "t"}, {"autoHideMs", -1}},
         arg_error("autoHideMs", "show_transcription_notification", "invalid value: integer `-1`, expected u64")},
        {"show_transcription_notification", Json{{"text", "t"}, {"autoHideMs", 2.5}},
         arg_error("autoHideMs", "show_transcription_notification", "invalid type: floating point `2.5`, expected u64")},
        {"log_recording_diagnostics", Json{{"durationSecs", 2}, {"peakDb", nullptr}, {"isSilent", false}},
         arg_error("reason", "log_recording_diagnostics", "missing required key reason")},
        {"set_tray_status", Json{{"status", "Idle"}},
         arg_error("status", "set_tray_status", "unknown variant `Idle`, expected one of `idle`, `recording`, `transcribing`")},
        {"request_permission", Json{{"permission", "camera"}},
         arg_error("permission", "request_permission", "unknown variant `camera`, expected `microphone` or `accessibility`")},
        {"log_recording_diagnostics", Json{{"durationSecs", 1e300}, {"peakDb", nullptr}, {"isSilent", false}, {"reason", "r"}},
         arg_error("durationSecs", "log_recording_diagnostics", "invalid value: floating point `1e+300`, expected f32")},
        {"log_recording_diagnostics", Json{{"durationSecs", 1}, {"peakDb", -1e39}, {"isSilent", false}, {"reason", "r"}},
         arg_error("peakDb", "log_recording_diagnostics", "invalid value: floating point `-1e+39`, expected f32")},
        {"set_transcription_notification_click_regions", Json{{"copy", {1, 2, 3, 4}}},
         arg_error("dismiss", "set_transcription_notification_click_regions", "missing required key dismiss")},
    };
    // The command and payload are printed with a failure because several rows share a command.
    for (const Case& c : cases) {
        auto answer = app.call(c.command, c.payload);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.payload;
        EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.payload;
    }
}

// Bytes hold no keys, so a command with a required argument reports its first one as missing,
// while a command that takes none never notices the payload.
TEST(Dispatcher, RawBytePayloadFailsOnlyCommandsWithArguments) {
    DispatchApp app;
    auto info = app.call("get_desktop_runtime_info", std::vector<uint8_t>{1, 2, 3});
    EXPECT_TRUE(info.ok);
    auto url = app.call("open_external_url", std::vector<uint8_t>{1, 2, 3});
    EXPECT_FALSE(url.ok);
    EXPECT_EQ(url.value, arg_error("url", "open_external_url", "missing required key url"));
}

// The two dumps are compared as text, so the order of the keys counts as well as their values. The
// second one names the version, target and architecture and has to change with them.
TEST(Dispatcher, CommandsSpecifiedInTheTableItself) {
    DispatchApp app;
    EXPECT_EQ(app.call("get_lid_mic_state").value.dump(), R"({"clamshellClosed":null,"defaultInputIsBuiltIn":null})");
    EXPECT_EQ(app.call("get_desktop_runtime_info").value.dump(), R"({"version":"1.3.3","target":"linux","arch":"x86_64"})");
    // One region comes as an object and the other as an array, since both forms are accepted
    // within one call.
    auto regions = app.call("set_transcription_notification_click_regions",
                            Json{{"copy", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}}, {"dismiss", {5, 6, 7, 8}}});
    EXPECT_TRUE(regions.ok);
    EXPECT_TRUE(regions.value.is_null());
    // The command answers null and leaves no operation on the notification window in the backend.
    EXPECT_TRUE(app.backend->operations_of("transcription-notification").empty());
    // Both names give the same answer, and a key that the command does not know is ignored.
    for (const char* name : {"is_frontmost_app_chromium_browser", "is_frontmost_app_chromium_based"}) {
        auto answer = app.call(name, Json{{"anything", 1}});
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, false);
    }
}

TEST(Dispatcher, TaskIsAnsweredOnceOffTheCallingThread) {
    DispatchApp app;
    // The responder lets only the first answer through; a second one shows in the log.
    test_support::LogCapture log(log::Level::Warn);
    // The promise may be set only once, as a second set_value would throw inside the responder.
    // The counter guards it and still records further answers for the check at the end.
    std::promise<std::thread::id> answered_on;
    std::atomic<int> answers{0};
    std::atomic<bool> handled{false};
    auto handle = app.runner->handle();
    std::thread::id loop_thread;
    // The lambda uses locals by reference and the lines after it read what it wrote, so the test
    // relies on run_on_main_thread having run it before it returns.
    ASSERT_TRUE(handle.run_on_main_thread([&] {
        loop_thread = std::this_thread::get_id();
        Invocation call{"is_frontmost_app_chromium_based", Json::object(), "main", handle,
                        Responder([&](Answer) {
                            if (answers.fetch_add(1) == 0) answered_on.set_value(std::this_thread::get_id());
                        })};
        handled = dispatch_command(call);
    }).ok());
    EXPECT_TRUE(handled);
    auto future = answered_on.get_future();
    // The limit turns an answer that never comes into a failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(future.get(), loop_thread);
    // Lets work still queued on the loop run before the answers are counted, so that a late second
    // one is not missed.
    app.runner->drain();
    EXPECT_EQ(answers.load(), 1);
    // The message is read only when the check fails, which is when there is a first record to
    // read.
    EXPECT_TRUE(log.records().empty()) << log.records()[0].message;
}

namespace {

// Backends that fail the way no real one should, so that a command body throws.
struct ThrowingLauncher : platform::ProcessLauncher {
    void start(const std::string&, const std::vector<std::string>&, ExitHandler) override {
        throw std::runtime_error("launcher broke");
    }
};

// Throws a std::length_error where the launcher throws a std::runtime_error. The two share only
// std::exception as a base, so a handler for one of them alone would let the other through.
struct ThrowingClipboard : framework::Clipboard {
    // Being noreturn, it lets the overrides below end without a return value.
    [[noreturn]] static void fail() { throw std::length_error("clipboard broke"); }
    std::optional<ClipboardContents> read_all(const std::vector<std::string>&) override { fail(); }
    ClipboardStatus write_text(const std::string&) override { fail(); }
    PasteOfferResult offer_paste_text(const std::string&) override { fail(); }
    ClipboardWriteAllResult write_all(const ClipboardContents&, PasteOffer*) override { fail(); }
};

}  // namespace

TEST(Dispatcher, AnExceptionFromACommandBodyIsItsErrorAnswer) {
    auto backend = std::make_shared<headless::HeadlessBackend>();
    Builder builder(backend);
    // The interface is named explicitly; otherwise the type would be deduced as ThrowingLauncher
    // and not as the ProcessLauncher that the command works with.
    builder.manage<platform::ProcessLauncher>(std::make_shared<ThrowingLauncher>());
    builder.plugin(std::make_unique<ClipboardService>([](const auto&) { return std::make_shared<ThrowingClipboard>(); }));
    builder.invoke_handler(dispatch_command);
    AppConfig config;
    config.windows.push_back(WindowConfig{.label = "main"});
    auto built = builder.build(std::move(config));
    headless::HeadlessRunner runner(backend, std::move(**built));
    // Created after the application is built, so that errors logged while building do not enter
    // the count of two below.
    test_support::LogCapture log(log::Level::Error);

    // A call runs on the event loop, a task on a worker: neither may let it escape.
    auto call = runner.invoke_and_wait("main", "open_external_url", Json{{"url", "https://example.com/"}});
    EXPECT_FALSE(call.ok);
    EXPECT_EQ(call.value, "Command open_external_url failed: launcher broke");
    auto task = runner.invoke_and_wait("main", "copy_to_clipboard", Json{{"text", "t"}});
    EXPECT_FALSE(task.ok);
    EXPECT_EQ(task.value, "Command copy_to_clipboard failed: clipboard broke");
    EXPECT_EQ(log.records().size(), 2u);
    // The application still answers afterwards.
    EXPECT_TRUE(runner.invoke_and_wait("main", "get_lid_mic_state", Json::object()).ok);
}

// The flag is copied straight after dispatch_command, still inside the same turn of the loop, so
// an answer that was only posted to the loop would come too late to count.
TEST(Dispatcher, CallCommandAnswersBeforeDispatchReturns) {
    DispatchApp app;
    auto handle = app.runner->handle();
    bool answered_inline = false;
    ASSERT_TRUE(handle.run_on_main_thread([&] {
        bool answered = false;
        Invocation call{"get_lid_mic_state", Json::object(), "main", handle, Responder([&](Answer) { answered = true; })};
        EXPECT_TRUE(dispatch_command(call));
        answered_inline = answered;
    }).ok());
    EXPECT_TRUE(answered_inline);
}
