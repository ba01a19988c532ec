// The state scripts run in a real JavaScript engine (node) against a stub `window`, so a text
// that breaks out of its literal, or arrives changed, shows up as a wrong global.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "escape_cancel_notification.hpp"
#include "framework/json.hpp"
#include "permission_restart_notification.hpp"
#include "recording_overlay/commands.hpp"
#include "state_script.hpp"
#include "transcription_notification.hpp"

using framework::Json;
namespace fs = std::filesystem;

namespace {

// Reads a JSON array of scripts from the path in argv[2] and runs each as a function body whose
// window and CustomEvent are parameters, so nothing carries over between cases. An undefined
// detail is turned into null because JSON.stringify would drop the key. Every global starting with
// __ZARN_ is reported, which includes the __ZARN_PWNED marker that some texts try to set. A script
// that throws or does not parse yields an error entry.
constexpr const char* kHarness = R"JS(
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = cases.map((script) => {
  const events = [];
  const window = {
    dispatchEvent(e) { events.push({ type: e.type, detail: e.detail === undefined ? null : e.detail }); return true; },
  };
  class CustomEvent { constructor(type, init) { this.type = type; this.detail = init ? init.detail : undefined; } }
  try {
    new Function('window', 'CustomEvent', script)(window, CustomEvent);
  } catch (e) {
    return { error: String(e) };
  }
  const globals = {};
  for (const key of Object.keys(window)) if (key.startsWith('__ZARN_')) globals[key] = window[key];
  return { globals, events };
});
process.stdout.write(JSON.stringify(results));
)JS";

// Runs each script in its own fresh window and answers what each left behind.
std::vector<Json> run_in_node(const std::vector<std::string>& scripts) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's files.
    fs::path dir = fs::temp_directory_path() / ("zarn-state-script-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Both streams are temporaries, destroyed at the end of their own statement. The files are
    // therefore flushed and closed before node is started to read them.
    std::ofstream(dir / "harness.js") << kHarness;
    std::ofstream(dir / "cases.json") << Json(scripts).dump();
    std::string command = std::string(ZARN_NODE_EXECUTABLE) + " " + (dir / "harness.js").string() + " " +
                          (dir / "cases.json").string();
    std::string output;
    // The output is read to its end before pclose, which then waits for node and gives its exit
    // status. A crash in the harness thus fails the test even if some output arrived.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    fs::remove_all(dir);
    // With the last argument false, bad input gives a discarded value instead of an exception. It
    // is reported together with the raw output, and the empty vector returned then fails the
    // callers' size checks before they index into it.
    auto parsed = Json::parse(output, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        ADD_FAILURE() << "node answered: " << output;
        return {};
    }
    return parsed.get<std::vector<Json>>();
}

// Each text strains a different part of the escaping: quotes of both kinds, a trailing backslash
// that could swallow the closing quote, control characters, the Unicode line separators, a closing
// script tag, endings that break out of a literal or a call, and template syntax. The last one is
// split after \x9F because the following e would otherwise be read as another hex digit.
const std::vector<std::string> kTexts = {
    "recording",
    "",
    "say \"hi\" and 'bye'",
    "back\\slash\\",
    "line\nbreak\r\ttab\x01\x1f",
    "separators \xE2\x80\xA8 and \xE2\x80\xA9",
    "</script><script>window.__ZARN_PWNED = 1</script>",
    "'); window.__ZARN_PWNED = 1; ('",
    "\"}); window.__ZARN_PWNED = 1; ({\"",
    "${template} `backtick` <!-- comment -->",
    "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x99 \xE6\x97\xA5\xE6\x9C\xAC",
};

// Two things must hold together: the risky sequences are absent from the literal, and parsing it
// gives back the same text. Escaping may change the spelling, such as that of the slash in a
// closing tag, but not the value.
TEST(StateScript, LiteralsNeverCarryScriptBreakingText) {
    for (const auto& text : kTexts) {
        std::string literal = app_lib::state_script::json_literal(Json(text));
        EXPECT_EQ(literal.find("</"), std::string::npos) << literal;
        EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos) << literal;
        EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos) << literal;
        EXPECT_EQ(Json::parse(literal), Json(text));  // still JSON, and the same value
    }
    // Text that is not UTF-8 is replaced, never an exception.
    EXPECT_EQ(app_lib::state_script::json_literal(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

TEST(StateScript, EveryTextArrivesUnchangedInTheGlobalAndTheEvent) {
    namespace tn = app_lib::transcription_notification;
    std::vector<std::string> scripts;
    std::vector<tn::TranscriptionNotificationPayload> payloads;
    for (const auto& text : kTexts) {
        // Three scripts are added per text in a fixed order: overlay, transcription, permission.
        // The checks rely on it through 3 * i, so text 2 has results 6, 7 and 8, and a further
        // script here means changing that stride.
        scripts.push_back(app_lib::recording_overlay::overlay_mode_script(text));
        payloads.push_back({text, text, false, 5000});
        scripts.push_back(tn::show_script(payloads.back()));
        scripts.push_back(app_lib::permission_restart_notification::show_script(text));
    }
    auto results = run_in_node(scripts);
    ASSERT_EQ(results.size(), scripts.size());
    for (size_t i = 0; i < kTexts.size(); ++i) {
        const std::string& text = kTexts[i];
        SCOPED_TRACE(Json(text).dump());
        const Json& overlay = results[3 * i];
        const Json& transcription = results[3 * i + 1];
        const Json& permission = results[3 * i + 2];

        // The whole globals object is compared, not one key, so an injected __ZARN_PWNED or any
        // other extra __ZARN_ global fails the check even when the text itself arrived intact.
        EXPECT_EQ(overlay["globals"], (Json{{"__ZARN_RECORDING_OVERLAY_MODE", text}})) << overlay.dump();
        EXPECT_EQ(overlay["events"],
                  Json::array({{{"type", "zarn-recording-overlay-mode"}, {"detail", {{"mode", text}}}}}));

        const Json payload{{"text", text}, {"title", text}, {"copyable", false}, {"autoHideMs", 5000}};
        EXPECT_EQ(transcription["globals"],
                  (Json{{"__ZARN_TRANSCRIPTION_NOTIFICATION", payload}, {"__ZARN_TRANSCRIPTION_TEXT", text}}))
            << transcription.dump();
        EXPECT_EQ(transcription["events"],
                  Json::array({{{"type", "zarn-transcription-notification-show"}, {"detail", payload}}}));

        EXPECT_EQ(permission["globals"], (Json{{"__ZARN_PERMISSION_RESTART_PERMISSION", text}})) << permission.dump();
        EXPECT_EQ(permission["events"], Json::array({{{"type", "zarn-permission-restart-notification-show"},
                                                      {"detail", {{"permission", text}}}}}));
    }
}

TEST(StateScript, TokenAndResetScripts) {
    namespace ec = app_lib::escape_cancel_notification;
    namespace pr = app_lib::permission_restart_notification;
    // Hiding assigns null to the global instead of deleting it. The difference is visible here,
    // since a deleted or undefined global would be missing from the harness's JSON.
    auto results = run_in_node({ec::show_script(42), ec::hide_script(), pr::hide_script()});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["globals"], (Json{{"__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN", 42}}));
    EXPECT_EQ(results[0]["events"],
              Json::array({{{"type", "zarn-escape-cancel-notification-show"}, {"detail", {{"token", 42}}}}}));
    EXPECT_EQ(results[1]["globals"], (Json{{"__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN", nullptr}}));
    EXPECT_EQ(results[1]["events"],
              Json::array({{{"type", "zarn-escape-cancel-notification-hide"}, {"detail", nullptr}}}));
    EXPECT_EQ(results[2]["globals"], (Json{{"__ZARN_PERMISSION_RESTART_PERMISSION", nullptr}}));
    EXPECT_EQ(results[2]["events"],
              Json::array({{{"type", "zarn-permission-restart-notification-hide"}, {"detail", nullptr}}}));
}

}  // namespace
