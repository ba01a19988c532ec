/*
 * Takes snapshots of a simulated clipboard, restores them and copies text onto it, then checks the
 * contents, error texts and log records that come out. Apart from the last test, each one builds
 * its own SimClipboard, gives it contents or a failure, and calls the code under test, so no
 * clipboard state passes between tests. The last test goes through a headless application that has
 * no clipboard service.
 */
#include <gtest/gtest.h>

#include "clipboard/clipboard_snapshot.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "support/log_capture.hpp"
#include "platform/sim/sim_clipboard.hpp"

using namespace app_lib::clipboard;
using framework::ClipboardContents;
using framework::ClipboardStatus;

namespace {

// Turns each char into one byte, with no terminator: "caf\xc3\xa9" gives five. A zero byte in a
// literal would end the string early, so binary contents are written as byte lists instead.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Nine entries of which three survive a snapshot. Five of the others carry bytes, so only their
// names can exclude them, while application/x-empty is left out with no bytes at all. Kept and
// dropped entries alternate, which makes a change of order visible.
const ClipboardContents user_clipboard = {
    {"TARGETS", bytes("t")},
    {"text/plain", bytes("caf\xc3\xa9")},
    {"MULTIPLE", bytes("m")},
    {"image/png", {0x89, 'P', 'N', 'G', 0x00, 0xff}},
    {"application/x-qt-image", bytes("qt")},
    {"TIMESTAMP", bytes("1")},
    {"application/x-empty", {}},
    {"SAVE_TARGETS", bytes("s")},
    {"application/x-custom", {0x00, 0x01, 0x02}},
};

}  // namespace

TEST(ClipboardSnapshot, KeepsEveryDataFormatInOrderWithItsBytes) {
    platform::sim::SimClipboard clipboard;
    clipboard.set_contents(user_clipboard);
    const auto snapshot = take_clipboard_snapshot(clipboard);
    ASSERT_TRUE(snapshot.ok());
    // The PNG and custom bytes contain 0x00 and 0xff, so a snapshot that passed data through C
    // strings or text decoding would fail here.
    EXPECT_EQ(*snapshot, (ClipboardContents{{"text/plain", bytes("caf\xc3\xa9")},
                                            {"image/png", {0x89, 'P', 'N', 'G', 0x00, 0xff}},
                                            {"application/x-custom", {0x00, 0x01, 0x02}}}));
}

TEST(ClipboardSnapshot, EmptyClipboardGivesAnEmptySnapshotThatEmptiesItAgain) {
    platform::sim::SimClipboard clipboard;
    // Nothing was ever set on this clipboard. Reading it still succeeds, which keeps an empty
    // clipboard apart from one that cannot be opened.
    const auto snapshot = take_clipboard_snapshot(clipboard);
    ASSERT_TRUE(snapshot.ok());
    EXPECT_TRUE(snapshot->empty());
    // Gives the restore something to remove; without it the last check would pass even if
    // restoring an empty snapshot did nothing.
    clipboard.set_contents({{"text/plain", bytes("pasted")}});
    ASSERT_TRUE(restore_clipboard_snapshot(clipboard, *snapshot).ok());
    EXPECT_TRUE(clipboard.contents().empty());
}

TEST(ClipboardSnapshot, UnreachableClipboardFailsTheSnapshot) {
    platform::sim::SimClipboard clipboard;
    clipboard.fail_read(true);
    const auto snapshot = take_clipboard_snapshot(clipboard);
    ASSERT_FALSE(snapshot.ok());
    EXPECT_EQ(snapshot.error_text(), "Failed to open clipboard for snapshot");
}

// One refused format does not fail the restore: the formats before and after it are written, the
// call answers ok, and the loss shows only as a warning.
TEST(ClipboardRestore, AFailingFormatIsLoggedAndSkipped) {
    platform::sim::SimClipboard clipboard;
    clipboard.fail_format_on_write("image/png", "not accepted");
    // Has to exist before the restore runs, since it sees only what is logged during its lifetime.
    test_support::LogCapture log;
    const ClipboardSnapshot snapshot = {{"text/plain", bytes("a")}, {"image/png", bytes("b")}, {"x/y", bytes("c")}};
    ASSERT_TRUE(restore_clipboard_snapshot(clipboard, snapshot).ok());
    EXPECT_EQ(clipboard.contents(), (ClipboardContents{{"text/plain", bytes("a")}, {"x/y", bytes("c")}}));
    const auto records = log.records();
    // Asserted, not just expected, because the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, framework::log::Level::Warn);
    EXPECT_EQ(records[0].target, "app_lib::clipboard::windows");
    EXPECT_EQ(records[0].message, "Failed to restore clipboard format image/png: not accepted");
}

TEST(ClipboardRestore, UnreachableOrRefusedClipboardFailsTheRestore) {
    // Both statuses lead to the same error text on restore, unlike on copy, where each has its
    // own.
    for (const auto status : {ClipboardStatus::Unreachable, ClipboardStatus::Refused}) {
        platform::sim::SimClipboard clipboard;
        clipboard.set_contents({{"text/plain", bytes("pasted")}});
        clipboard.set_write_all_status(status);
        const auto restored = restore_clipboard_snapshot(clipboard, {{"text/plain", bytes("saved")}});
        ASSERT_FALSE(restored.ok());
        EXPECT_EQ(restored.error_text(), "Failed to open clipboard for restore");
        // A failed restore leaves the clipboard as it was: "pasted" is still there and "saved" has
        // not replaced it, even in part.
        EXPECT_EQ(clipboard.contents(), (ClipboardContents{{"text/plain", bytes("pasted")}}));
    }
}

TEST(ClipboardCopy, LeavesTheTextAloneOnTheClipboard) {
    auto journal = std::make_shared<platform::sim::CallJournal>();
    platform::sim::SimClipboard clipboard(journal);
    clipboard.set_contents(user_clipboard);
    // Empty text is still a copy. The result is one text/plain entry of zero bytes that replaces
    // all the user's formats, not a clipboard without entries.
    ASSERT_TRUE(copy_text_to_clipboard(clipboard, "").ok());
    EXPECT_EQ(clipboard.contents(), (ClipboardContents{{"text/plain", {}}}));
    // The copy is a single write_text call, with nothing after the space because the text is
    // empty. A snapshot or a second write added to the copy path and recorded in the journal would
    // break this check.
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"write_text "}));
}

TEST(ClipboardCopy, FailuresAnswerTheirTexts) {
    const std::vector<std::pair<ClipboardStatus, std::string>> cases = {
        {ClipboardStatus::Unreachable, "Failed to open clipboard"},
        {ClipboardStatus::Refused, "SetClipboardData failed"},
    };
    for (const auto& [status, text] : cases) {
        platform::sim::SimClipboard clipboard;
        clipboard.set_write_text_status(status);
        const auto copied = copy_text_to_clipboard(clipboard, "x");
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error_text(), text);
    }
}

TEST(ClipboardCopy, WithoutAClipboardServiceTheClipboardCannotBeOpened) {
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    framework::Builder builder(backend);
    auto built = builder.build(framework::AppConfig{});
    ASSERT_TRUE(built.ok());
    // The result must be checked before this line, because it is opened here and the application
    // inside is moved into the runner. Builder and runner share the one backend.
    framework::headless::HeadlessRunner runner(backend, std::move(**built));
    // Passes the application handle where the other tests pass a clipboard. A missing service is
    // reported with the same text as an unreachable clipboard.
    const auto copied = copy_text_to_clipboard(runner.handle(), "x");
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error_text(), "Failed to open clipboard");
}
