/*
 * Checks which URLs may be opened and what becomes of the launch. refusal decides on the text
 * alone, launch starts the opener and reports through a callback, and the last test runs both
 * through the open_external_url command. A simulated launcher records the starts, so no browser is
 * opened.
 */
#include <gtest/gtest.h>

#include <optional>

#include "commands.hpp"
#include "external_url.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "platform/sim/sim_process_launcher.hpp"

using namespace app_lib::external_url;
using namespace framework;

TEST(ExternalUrl, Filter) {
    struct Case {
        std::string url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/account", true},
        {"http://example.com", true},
        {"https://bücher.example/straße", true},
        {"https://user@example.com:8443/x", true},
        {"https://[::1]:8080/", true},
        {"HTTPS://example.com", false},
        {"Https://example.com", false},
        {"mailto:someone@example.com", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {" https://example.com", false},
        {"https://example.com ", false},
        {"https://example.com/a b", false},
        {"https://example.com/\tx", false},
        {"https://example.com/\nx", false},
        {"https://example.com/\u00a0x", false},
        {"https://example.com/\u2028x", false},
        {"https://example.com/\u0085x", false},
        {"https://example.com/?a=1&b=2", false},
        {"https://example.com/%20", false},
        {"https://example.com/a\"b", false},
        {"https://example.com/<x>", false},
        {"https://example.com/^", false},
        {"https://example.com/|calc", false},
        {std::string("https://example.com/\x7f", 21), false},
        {"http://", false},            // no host: nothing to open
        {"https:///path", false},
        {"https://user@/x", false},
    };
    for (const Case& c : cases) {
        // Holds the error text when the URL is refused and nothing when it may be opened, hence
        // the negation below.
        auto refused = refusal(c.url);
        EXPECT_EQ(!refused.has_value(), c.opens) << c.url;
        if (refused) {
            EXPECT_EQ(*refused, "Refusing to open unsafe URL: " + c.url);
        }
    }
}

TEST(ExternalUrl, LaunchOutcomes) {
    platform::sim::SimProcessLauncher launcher;
    const auto launched = [&](const std::string& url) {
        std::optional<framework::Result<void>> outcome;
        launch(launcher, url, [&](framework::Result<void> done) { outcome = std::move(done); });
        EXPECT_TRUE(outcome.has_value()) << url;
        return outcome.value_or(framework::make_error("never answered"));
    };
    ASSERT_TRUE(launched("https://example.com/a").ok());
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches()[0].program, "xdg-open");
    // The URL is a single argument of its own, not part of a command line that would be split.
    EXPECT_EQ(launcher.launches()[0].arguments, std::vector<std::string>{"https://example.com/a"});

    // An opener that ran but exited with a status other than zero is reported with the URL; one
    // that could not be started is reported with the reason it gave.
    launcher.answer_exit_status(4);
    EXPECT_EQ(launched("https://example.com/b").error_text(), "Failed to open URL: https://example.com/b");
    launcher.fail_to_start("No such file or directory");
    EXPECT_EQ(launched("https://example.com/c").error_text(), "Failed to open URL: No such file or directory");
}

// The launcher is shared with the application, so the test can see that a refused URL leaves no
// start behind.
TEST(ExternalUrl, RefusedUrlNeverReachesTheOpener) {
    auto backend = std::make_shared<headless::HeadlessBackend>();
    auto launcher = std::make_shared<platform::sim::SimProcessLauncher>();
    Builder builder(backend);
    builder.manage<platform::ProcessLauncher>(launcher);
    builder.invoke_handler(app_lib::commands::dispatch_command);
    AppConfig config;
    config.windows.push_back(WindowConfig{.label = "main"});
    auto built = builder.build(std::move(config));
    headless::HeadlessRunner runner(backend, std::move(**built));

    auto refused = runner.invoke_and_wait("main", "open_external_url", Json{{"url", "https://example.com/a\"b"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "Refusing to open unsafe URL: https://example.com/a\"b");
    EXPECT_TRUE(launcher->launches().empty());

    auto opened = runner.invoke_and_wait("main", "open_external_url", Json{{"url", "https://example.com/ok"}});
    EXPECT_TRUE(opened.ok);
    EXPECT_TRUE(opened.value.is_null());
    // Exactly one start after two commands: only the accepted URL got through.
    EXPECT_EQ(launcher->launches().size(), 1u);
}
