#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.hpp"
#include "surrounding_text.hpp"

using namespace app_lib::surrounding_text;
using platform::FocusedElement;
using platform::FocusedText;

namespace {

constexpr uint32_t own_pid = 1000;
constexpr uint32_t editor_pid = 2000;

std::string repeat(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

FocusedElement field(std::string document, std::optional<std::string> before) {
    FocusedElement element;
    element.has_text = true;
    element.has_editable_text = true;
    element.text = FocusedText{std::move(document), std::move(before)};
    return element;
}

struct Context {
    std::shared_ptr<platform::sim::SimWindowFocus> windows = std::make_shared<platform::sim::SimWindowFocus>();
    std::shared_ptr<platform::sim::SimAccessibilityReader> reader =
        std::make_shared<platform::sim::SimAccessibilityReader>();
    app_lib::clipboard::DesktopAccess desktop{windows, nullptr, reader, nullptr};

    Context() {
        windows->set_current_process_id(own_pid);
        windows->set_foreground(platform::FocusedWindow{9, editor_pid});
        windows->set_executable(editor_pid, "/usr/lib/Editor/Text-Editor.bin");
    }
};

}  // namespace

TEST(ContextWindows, LeadingTrailingAndSplitCountCharacters) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units, four bytes
    const std::string eight_hundred = repeat("a", 300) + repeat("b", 500);
    EXPECT_EQ(trailing_chars(eight_hundred), repeat("b", 500));
    EXPECT_EQ(leading_chars(eight_hundred), repeat("a", 300) + repeat("b", 200));
    EXPECT_EQ(trailing_chars("short"), "short");
    EXPECT_EQ(leading_chars(""), "");

    const std::string emojis = repeat(emoji, 501);
    EXPECT_EQ(trailing_chars(emojis), repeat(emoji, 500));
    EXPECT_EQ(leading_chars("x" + emojis), "x" + repeat(emoji, 499));

    const struct {
        std::string text;
        std::size_t count;
        std::string head, tail;
    } splits[] = {
        {"hello world", 5, "hello", " world"},
        {"a" + emoji + "b", 2, "a" + emoji, "b"},
        {"abc", 0, "", "abc"},
        {"abc", 3, "abc", ""},
        {"abc", 7, "abc", ""},
    };
    for (const auto& s : splits) {
        EXPECT_EQ(split_at_char_count(s.text, s.count), std::make_pair(s.head, s.tail)) << s.text << " " << s.count;
    }
}

TEST(SurroundingText, SplitsTheFieldAtTheCaretOrTheSelectionStart) {
    const struct {
        std::string document;
        std::optional<std::string> before;
        std::string context_before, context_after;
    } cases[] = {
        {"hello world", "hello", "hello", " world"},
        // "wor" selected: the selection belongs to the after side.
        {"hello world", "hello ", "hello ", "world"},
        {"x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80", "y"},
        {repeat("a", 800) + "tail", repeat("a", 800), repeat("a", 500), "tail"},
        {"abc" + repeat("z", 600), "", "", "abc" + repeat("z", 497)},
        // The before text could not be read: everything counts as after the caret.
        {"abc", std::nullopt, "", "abc"},
    };
    for (const auto& c : cases) {
        Context context;
        context.reader->set_focused_element(field(c.document, c.before));
        const SurroundingText text = read_surrounding_text(context.desktop);
        EXPECT_EQ(text.context_before, c.context_before);
        EXPECT_EQ(text.context_after, c.context_after);
        EXPECT_EQ(text.app_name, "Text-Editor.bin");
        EXPECT_EQ(text.bundle_id, "Text-Editor.bin");
        EXPECT_EQ(text.website_domain, "");
    }
}

TEST(SurroundingText, ReadsWithTheTextLimit) {
    Context context;
    context.reader->set_focused_element(field("abc", "a"));
    (void)read_surrounding_text(context.desktop);
    EXPECT_EQ(context.reader->read_limits(), std::vector<std::size_t>{10000});
}

TEST(SurroundingText, UnreadableFieldsGiveEmptyContexts) {
    FocusedElement password = field("secret", "sec");
    password.is_password = true;
    FocusedElement no_text;
    no_text.has_editable_text = true;
    const std::optional<FocusedElement> cases[] = {std::nullopt, password, no_text, field("", "")};
    for (const auto& element : cases) {
        Context context;
        context.reader->set_focused_element(element);
        EXPECT_EQ(read_surrounding_text(context.desktop),
                  make_surrounding_text("Text-Editor.bin", "Text-Editor.bin", ""));
    }
}

TEST(SurroundingText, NeverNamesItselfOrAnUnknownProgram) {
    const std::optional<platform::FocusedWindow> foregrounds[] = {
        std::nullopt, platform::FocusedWindow{1, own_pid}, platform::FocusedWindow{1, 0},
        platform::FocusedWindow{1, 3000}};  // no executable known for 3000
    for (const auto& foreground : foregrounds) {
        Context context;
        context.windows->set_foreground(foreground);
        context.reader->set_focused_element(field("hello world", "hello"));
        const SurroundingText text = read_surrounding_text(context.desktop);
        EXPECT_EQ(text.app_name, "");
        EXPECT_EQ(text.bundle_id, "");
        // The focused element is still read.
        EXPECT_EQ(text.context_before, "hello");
    }
}

TEST(SurroundingText, AnswersTheCamelCaseObject) {
    const SurroundingText text{"b", "a", "n", "n", "example.com"};
    EXPECT_EQ(framework::Json(text), framework::Json::parse(R"({"contextBefore":"b","contextAfter":"a",
        "appName":"n","bundleId":"n","websiteDomain":"example.com"})"));
}

TEST(FocusQueries, AnyElementOfferingOrEditingTextAcceptsText) {
    FocusedElement read_only;
    read_only.has_text = true;
    FocusedElement editable_only;
    editable_only.has_editable_text = true;
    const std::pair<std::optional<FocusedElement>, bool> cases[] = {
        {std::nullopt, false}, {FocusedElement{}, false}, {read_only, true}, {editable_only, true}};
    for (const auto& [element, accepts] : cases) {
        Context context;
        context.reader->set_focused_element(element);
        EXPECT_EQ(focused_element_accepts_text(context.desktop), accepts);
    }
    EXPECT_FALSE(is_frontmost_app_chromium_browser());
    EXPECT_FALSE(is_frontmost_app_chromium_based());
}
