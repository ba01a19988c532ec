// The text around the caret of a real text field in another program, read over the
// accessibility bus, with the program's name and a browser's website.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.hpp"
#include "platform/linux/atspi_accessibility_reader.hpp"
#include "platform/linux/x11_window_focus.hpp"
#include "surrounding_text.hpp"

using namespace app_lib::surrounding_text;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

struct FieldCase {
    std::vector<std::string> options;
    SurroundingText expected;
};

class AccessibleField : public ::testing::Test {
protected:
    // libatspi is process-wide: one reader for every test.
    static inline std::shared_ptr<platform::linux_backend::AtspiAccessibilityReader> reader =
        std::make_shared<platform::linux_backend::AtspiAccessibilityReader>();
    std::shared_ptr<platform::linux_backend::X11WindowFocus> windows =
        std::make_shared<platform::linux_backend::X11WindowFocus>();
    app_lib::clipboard::DesktopAccess desktop{windows, nullptr, reader, nullptr};
    TemporaryDirectory directory;

    std::unique_ptr<ChildProcess> start_field(const std::string& program, std::vector<std::string> options) {
        options.insert(options.begin(), program);
        auto field = std::make_unique<ChildProcess>(options, std::vector<std::string>{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        EXPECT_TRUE(eventually(
            [&] {
                const auto foreground = windows->foreground_window();
                return foreground && foreground->process_id == static_cast<uint32_t>(field->pid());
            },
            10s));
        // The field is on the accessibility bus once the focused element can be found.
        EXPECT_TRUE(eventually([&] { return focused_element_accepts_text(desktop); }, 15s));
        return field;
    }
};

}  // namespace

TEST_F(AccessibleField, ReadsTheTextAroundTheCaretAndTheProgramName) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const FieldCase cases[] = {
        {{"--text", "hello world", "--caret", "5"}, {"hello", " world", "zarn_text_field", "zarn_text_field", ""}},
        // The caret after the emoji sits at offset 3 in the program's UTF-16 units.
        {{"--text", "a" + emoji + "b c", "--caret", "3"},
         {"a" + emoji, "b c", "zarn_text_field", "zarn_text_field", ""}},
        {{"--text", "hello world", "--select", "6,3"}, {"hello ", "world", "zarn_text_field", "zarn_text_field", ""}},
        {{"--text", "hunter2", "--caret", "3", "--password"}, {"", "", "zarn_text_field", "zarn_text_field", ""}},
    };
    for (const auto& c : cases) {
        auto field = start_field(ZARN_TEXT_FIELD_PROGRAM, c.options);
        EXPECT_EQ(read_surrounding_text(desktop), c.expected) << c.options[1];
    }
}

TEST_F(AccessibleField, ABrowserInFrontGivesTheWebsiteOfItsAddressBar) {
    // The test field under a browser's executable name stands in for the browser.
    const auto browser = directory.path() / "firefox";
    std::filesystem::copy_file(ZARN_TEXT_FIELD_PROGRAM, browser);
    auto field = start_field(browser.string(), {"--text", "https://user@Docs.Example.COM:8080/a/b?q=1#top"});
    const SurroundingText text = read_surrounding_text(desktop);
    EXPECT_EQ(text.app_name, "firefox");
    EXPECT_EQ(text.website_domain, "docs.example.com");
}
