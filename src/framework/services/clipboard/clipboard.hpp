#pragma once
// The system clipboard as the application sees it: an ordered list of (MIME type, bytes).
// Implementations decide which thread talks to the system; every method may be called from
// any thread except where noted.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework {

struct ClipboardEntry {
    std::string format;  // the MIME type (or target name) the clipboard offers
    std::vector<uint8_t> bytes;

    bool operator==(const ClipboardEntry&) const = default;
};

using ClipboardContents = std::vector<ClipboardEntry>;

enum class ClipboardStatus {
    Written,
    Unreachable,  // the clipboard could not be reached at all: nothing changed
    Refused,      // the system did not let us take the clipboard over
    Superseded,   // a restore not made: the paste's text was no longer on the clipboard
};

// How the wait for a paste's target ended.
enum class PasteFetch {
    Fetched,     // the target program fetched the text
    Superseded,  // something else was put on the clipboard first: the text is gone from it
    TimedOut,
};

// Text put on the clipboard for one paste and served by us while it stays there.
class PasteOffer {
public:
    virtual ~PasteOffer() = default;
    // The window the paste's keys go to. Only a fetch by the program that owns it counts:
    // clipboard managers and other readers fetch the text too, often at once. Without a
    // target no fetch counts, and only the timeout or a newer clipboard ends the wait.
    virtual void set_target_window(uint64_t window) = 0;
    // Waits until the target has fetched the text or the clipboard changed, at most `timeout`.
    virtual PasteFetch wait_until_fetched(std::chrono::milliseconds timeout) = 0;
    // Whether the text is still what the clipboard holds.
    virtual bool on_clipboard() = 0;
};

struct PasteOfferResult {
    ClipboardStatus status = ClipboardStatus::Unreachable;
    std::shared_ptr<PasteOffer> offer;  // set when written
};

struct ClipboardEntryFailure {
    std::string format;
    std::string reason;
};

struct ClipboardWriteAllResult {
    ClipboardStatus status = ClipboardStatus::Unreachable;
    std::vector<ClipboardEntryFailure> failed_entries;  // entries left out of a written clipboard
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Every format the clipboard offers, in its order, with its bytes, except those named in
    // `left_out` (never even read); nothing when the clipboard cannot be reached.
    virtual std::optional<ClipboardContents> read_all(const std::vector<std::string>& left_out) = 0;
    // Replaces the clipboard with one UTF-8 text that stays there.
    virtual ClipboardStatus write_text(const std::string& text) = 0;
    // Replaces the clipboard with one UTF-8 text for a paste, and reports when it is fetched.
    virtual PasteOfferResult offer_paste_text(const std::string& text) = 0;
    // Replaces the clipboard with the entries, in order; no entries empties it. With `paste`,
    // only while that paste's text is still on the clipboard (Superseded otherwise): a restore
    // never overwrites what was copied after the paste.
    virtual ClipboardWriteAllResult write_all(const ClipboardContents& contents, PasteOffer* paste) = 0;
};

}  // namespace framework
