// The paste and text-context commands through the bridge, as the page calls them.
#include <gtest/gtest.h>

#include "clipboard/desktop_access.hpp"
#include "commands.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"
#include "platform/sim/sim_clipboard.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "support/log_capture.hpp"

using namespace framework;

namespace {

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A whole headless application around simulated devices. The devices are shared between test and
// application, so a test can change them after start-up and read the effects directly. The runner
// is declared last and is therefore destroyed first, while the devices still exist.
struct BridgeApp {
    std::shared_ptr<headless::HeadlessBackend> backend = std::make_shared<headless::HeadlessBackend>();
    std::shared_ptr<platform::sim::SimClipboard> clipboard = std::make_shared<platform::sim::SimClipboard>();
    std::shared_ptr<platform::sim::SimWindowFocus> windows = std::make_shared<platform::sim::SimWindowFocus>();
    std::shared_ptr<platform::sim::SimKeyInjector> keys = std::make_shared<platform::sim::SimKeyInjector>();
    std::shared_ptr<platform::sim::SimAccessibilityReader> reader =
        std::make_shared<platform::sim::SimAccessibilityReader>();
    std::unique_ptr<headless::HeadlessRunner> runner;

    // With false, DesktopAccess is not registered, while the clipboard service and the command
    // handler still are.
    explicit BridgeApp(bool with_desktop = true) {
        Builder builder(backend);
        if (with_desktop) {
            builder.manage(std::make_shared<app_lib::clipboard::DesktopAccess>(app_lib::clipboard::DesktopAccess{
                windows, keys, reader, std::make_shared<platform::sim::SimSleeper>()}));
        }
        // The factory captures this, so a BridgeApp must stay at its address for as long as the
        // service may call it.
        builder.plugin(std::make_unique<ClipboardService>([this](const ApplicationHandle&) { return clipboard; }));
        builder.invoke_handler(app_lib::commands::dispatch_command);
        AppConfig config;
        // The label has to match the one call() passes to invoke_and_wait.
        config.windows.push_back(WindowConfig{.label = "main"});
        auto built = builder.build(std::move(config));
        runner = std::make_unique<headless::HeadlessRunner>(backend, std::move(**built));
        // Window 3 belongs to process 4321, and that id leads to the executable path. The context
        // query below derives "gedit" from it.
        windows->set_foreground(platform::FocusedWindow{3, 4321});
        windows->set_executable(4321, "/usr/bin/gedit");
        // The user's own text before every command. Tests look for "mine" again to prove that a
        // paste put it back or that a refused call never touched it.
        clipboard->set_contents({{"text/plain", bytes("mine")}});
    }

    Answer call(const std::string& command, Payload payload = Json::object()) {
        return runner->invoke_and_wait("main", command, std::move(payload));
    }
};

}  // namespace

TEST(PasteCommands, PasteAtCursorPastesAndAnswersNull) {
    BridgeApp app;
    // The unknown key "extra" is ignored and does not cause a refusal.
    const Answer answer = app.call("paste_at_cursor", Json{{"text", "hi"}, {"extra", 1}});
    EXPECT_TRUE(answer.ok);
    // Null is the answer of a paste whose target read the clipboard; the next test shows the
    // object sent when it did not.
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ(app.keys->chords_sent(), 1);
    EXPECT_EQ(app.clipboard->contents(), (ClipboardContents{{"text/plain", bytes("mine")}}));
}

TEST(PasteCommands, APasteItsTargetNeverFetchedTellsThePage) {
    BridgeApp app;
    // The keys still go out, but the simulated target never reads the clipboard. The command
    // counts this as success and reports it in its value, not as an error.
    app.clipboard->set_paste_fetched(false);
    const Answer answer = app.call("paste_at_cursor", Json{{"text", "hi"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, (Json{{"targetFetched", false}}));
}

TEST(PasteCommands, PasteErrorsReachThePageAsText) {
    BridgeApp app;
    // The injector reports one event sent where the paste needs four, and both numbers appear in
    // the error text.
    app.keys->set_events_sent(1);
    const Answer answer = app.call("paste_at_cursor", Json{{"text", "hi"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "SendInput sent 1/4 events");
}

TEST(PasteCommands, AMissingTextTouchesNothing) {
    BridgeApp app;
    for (const char* command : {"paste_at_cursor", "copy_to_clipboard"}) {
        // The text is present but is a number, so the arguments are refused before any key is sent
        // or the clipboard is written.
        const Answer answer = app.call(command, Json{{"text", 5}});
        EXPECT_FALSE(answer.ok) << command;
    }
    EXPECT_EQ(app.keys->chords_sent(), 0);
    EXPECT_EQ(app.clipboard->contents(), (ClipboardContents{{"text/plain", bytes("mine")}}));
}

TEST(PasteCommands, CopyToClipboardLeavesTheText) {
    BridgeApp app;
    EXPECT_TRUE(app.call("copy_to_clipboard", Json{{"text", "copied"}}).ok);
    EXPECT_EQ(app.clipboard->contents(), (ClipboardContents{{"text/plain", bytes("copied")}}));
    // Takes effect in the running application because it holds this same clipboard object.
    app.clipboard->set_write_text_status(ClipboardStatus::Unreachable);
    EXPECT_EQ(app.call("copy_to_clipboard", Json{{"text", "again"}}).value, "Failed to open clipboard");
}

TEST(PasteCommands, EachDeliveryDecisionIsOneLineOfTheLog) {
    struct Case {
        const char* name;
        Json args;
        std::optional<std::string> logged;  // the line, or none when the call is refused
        // Null for the cases that are logged; it is read only when no line is expected.
        const char* refusal;
    };
    // Longer than the 500 characters of a reason that are kept: 600 go in, and 500 followed by an
    // ellipsis come out. The limit applies to the reason alone, as the fixed words before it are
    // not counted.
    const std::string long_reason(600, 'r');
    const Case cases[] = {
        {"pasted", Json{{"outcome", "pasted"}}, "Transcription delivered: pasted at the cursor", nullptr},
        {"copied, with its reason", Json{{"outcome", "copied"}, {"reason", "no text field had the focus"}},
         "Transcription delivered: copied to the clipboard instead of pasted, because no text field had the focus",
         nullptr},
        {"a long reason is cut", Json{{"outcome", "copied"}, {"reason", long_reason}},
         "Transcription delivered: copied to the clipboard instead of pasted, because " + std::string(500, 'r') + "…",
         nullptr},
        {"a copy without a reason", Json{{"outcome", "copied"}}, std::nullopt, "A copied transcription needs its reason"},
        {"a paste with a reason", Json{{"outcome", "pasted"}, {"reason", "x"}}, std::nullopt,
         "A pasted transcription has no reason"},
        {"another outcome", Json{{"outcome", "dropped"}}, std::nullopt, "Unsupported delivery outcome: dropped"},
    };
    BridgeApp app;
    for (const Case& c : cases) {
        // A new capture for each case, so the counts below concern this call only although the
        // application is shared.
        test_support::LogCapture log;
        const Answer answer = app.call("log_delivery_decision", c.args);
        const auto records = log.records();
        if (c.logged) {
            EXPECT_TRUE(answer.ok) << c.name << ": " << answer.value;
            ASSERT_EQ(records.size(), 1u) << c.name;
            EXPECT_EQ(records[0].target, "app_lib::clipboard") << c.name;
            EXPECT_EQ(records[0].message, *c.logged) << c.name;
        } else {
            EXPECT_FALSE(answer.ok) << c.name;
            EXPECT_EQ(answer.value, c.refusal) << c.name;
            // A refused decision leaves no trace in the log, so each line there stands for a
            // decision that was accepted.
            EXPECT_TRUE(records.empty()) << c.name;
        }
    }
}

TEST(PasteCommands, DiagnosticsAndContextQueries) {
    BridgeApp app;
    platform::FocusedElement field;
    field.has_text = true;
    // The whole text and the part before the cursor. The context after it is what remains: "hello
    // world" without "hello" leaves " world", with its leading space.
    field.text = platform::FocusedText{"hello world", "hello"};
    app.reader->set_focused_element(field);

    EXPECT_EQ(app.call("get_paste_diagnostics").value["pasteStrategy"], "clipboard-ctrl-v");
    // Both appName and bundleId are the last part of /usr/bin/gedit, and the website domain is
    // empty for this program.
    EXPECT_EQ(app.call("get_surrounding_text").value,
              (Json{{"contextBefore", "hello"}, {"contextAfter", " world"}, {"appName", "gedit"},
                    {"bundleId", "gedit"}, {"websiteDomain", ""}}));
    EXPECT_EQ(app.call("is_focused_on_input_field").value, true);
    EXPECT_EQ(app.call("is_frontmost_app_chromium_browser").value, false);
    EXPECT_EQ(app.call("is_frontmost_app_chromium_based").value, false);
}

TEST(PasteCommands, WithoutTheDesktopStateTheCommandsSayWhatIsMissing) {
    BridgeApp app(false);
    for (const char* command : {"get_surrounding_text", "is_focused_on_input_field"}) {
        const Answer answer = app.call(command);
        EXPECT_FALSE(answer.ok);
        // The message names the command as well as the field, so the expected text is built anew
        // for each one.
        EXPECT_EQ(answer.value, std::string("state not managed for field `desktop` on command `") + command + "`");
    }
}
