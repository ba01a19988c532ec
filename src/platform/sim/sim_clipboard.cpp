/*
 * Keeps the clipboard's entries in memory and lets each operation end with the status a test has
 * set. Calls are journaled before the lock is taken and before the scripted status applies, so
 * failed ones show up too. The link between operations is current_offer_: a successful offer sets
 * it, a later write clears or replaces it, and write_all() compares it with the paste it is given.
 * Offers refer back to the clipboard, which must outlive them.
 */
#include "sim_clipboard.hpp"

#include <algorithm>

namespace platform::sim {
namespace {

using framework::ClipboardStatus;

// Gives one entry with the text's bytes unchanged and no terminator; an empty text still makes an
// entry, with no bytes.
framework::ClipboardContents text_contents(const std::string& text) {
    return {{"text/plain", std::vector<uint8_t>(text.begin(), text.end())}};
}

}  // namespace

class SimClipboard::Offer : public framework::PasteOffer {
public:
    // Takes the fetch outcome as it stands at the offer, so a later set_paste_fetched() affects
    // only later offers. It runs while the clipboard's lock is held and must not take it.
    Offer(SimClipboard& clipboard, bool fetched) : clipboard_(clipboard), fetched_(fetched) {}

    void set_target_window(uint64_t window) override { clipboard_.note("target " + std::to_string(window)); }

    // Answers at once; the timeout is only journaled. Being replaced on the clipboard outweighs
    // the scripted outcome, so an offer set to be fetched still answers Superseded after another
    // write.
    framework::PasteFetch wait_until_fetched(std::chrono::milliseconds timeout) override {
        clipboard_.note("wait_fetch " + std::to_string(timeout.count()));
        if (!on_clipboard()) return framework::PasteFetch::Superseded;
        return fetched_ ? framework::PasteFetch::Fetched : framework::PasteFetch::TimedOut;
    }

    bool on_clipboard() override {
        std::lock_guard lock(clipboard_.mutex_);
        return clipboard_.current_offer_ == this;
    }

private:
    SimClipboard& clipboard_;
    bool fetched_;
};

// Does not touch the clipboard's lock, as the journal has its own. Without a journal the entry is
// dropped.
void SimClipboard::note(std::string entry) {
    if (journal_) journal_->record(std::move(entry));
}

void SimClipboard::set_contents(framework::ClipboardContents contents) {
    std::lock_guard lock(mutex_);
    contents_ = std::move(contents);
}

framework::ClipboardContents SimClipboard::contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
}

void SimClipboard::fail_read(bool fail) {
    std::lock_guard lock(mutex_);
    fail_read_ = fail;
}

void SimClipboard::set_write_text_status(ClipboardStatus status) {
    std::lock_guard lock(mutex_);
    write_text_status_ = status;
}

void SimClipboard::set_offer_status(ClipboardStatus status) {
    std::lock_guard lock(mutex_);
    offer_status_ = status;
}

void SimClipboard::set_paste_fetched(bool fetched) {
    std::lock_guard lock(mutex_);
    paste_fetched_ = fetched;
}

void SimClipboard::set_write_all_status(ClipboardStatus status) {
    std::lock_guard lock(mutex_);
    write_all_status_ = status;
}

// Stays in force for all later restores; a second call for the same format replaces the reason.
void SimClipboard::fail_format_on_write(std::string format, std::string reason) {
    std::lock_guard lock(mutex_);
    failing_formats_[std::move(format)] = std::move(reason);
}

// No value means the read failed, while empty contents mean nothing was there or all of it was
// left out. With text/plain and image/png stored and image/png left out, only text/plain is
// returned.
std::optional<framework::ClipboardContents> SimClipboard::read_all(const std::vector<std::string>& left_out) {
    note("snapshot");
    std::lock_guard lock(mutex_);
    if (fail_read_) return std::nullopt;
    framework::ClipboardContents kept;
    for (const auto& entry : contents_) {
        if (std::find(left_out.begin(), left_out.end(), entry.format) == left_out.end()) kept.push_back(entry);
    }
    return kept;
}

ClipboardStatus SimClipboard::write_text(const std::string& text) {
    note("write_text " + text);
    std::lock_guard lock(mutex_);
    // An unreachable clipboard keeps its contents and its current paste. The other statuses end
    // the paste, and those other than Written also leave the clipboard empty.
    if (write_text_status_ == ClipboardStatus::Unreachable) return write_text_status_;
    current_offer_ = nullptr;
    contents_ = write_text_status_ == ClipboardStatus::Written ? text_contents(text) : framework::ClipboardContents{};
    return write_text_status_;
}

framework::PasteOfferResult SimClipboard::offer_paste_text(const std::string& text) {
    note("offer " + text);
    std::lock_guard lock(mutex_);
    switch (offer_status_) {
        case ClipboardStatus::Written: {
            contents_ = text_contents(text);
            auto offer = std::make_shared<Offer>(*this, paste_fetched_);
            // The address serves as the paste's identity, and is taken before the pointer is moved
            // into the result.
            current_offer_ = offer.get();
            return {ClipboardStatus::Written, std::move(offer)};
        }
        case ClipboardStatus::Refused:
            // Like a system that empties the clipboard before it refuses the new data.
            current_offer_ = nullptr;
            contents_.clear();
            return {ClipboardStatus::Refused, nullptr};
        case ClipboardStatus::Unreachable:
        case ClipboardStatus::Superseded:
            // Both leave the contents and any earlier paste untouched, and both are answered as
            // Unreachable.
            break;
    }
    return {ClipboardStatus::Unreachable, nullptr};
}

framework::ClipboardWriteAllResult SimClipboard::write_all(const framework::ClipboardContents& contents,
                                                           framework::PasteOffer* paste) {
    // Counts the entries passed in, not those written: three entries of which one fails are
    // journaled as "restore 3".
    note("restore " + std::to_string(contents.size()));
    std::lock_guard lock(mutex_);
    if (write_all_status_ != ClipboardStatus::Written) return {write_all_status_, {}};
    // Protects something newer from being overwritten by an old paste's restore. With a null paste
    // the check is skipped and the contents are replaced whatever they are.
    if (paste && paste != current_offer_) return {ClipboardStatus::Superseded, {}};
    framework::ClipboardWriteAllResult result{ClipboardStatus::Written, {}};
    current_offer_ = nullptr;
    contents_.clear();
    for (const auto& entry : contents) {
        const auto failing = failing_formats_.find(entry.format);
        if (failing != failing_formats_.end()) {
            // A failing entry is reported and skipped, and the status stays Written, so the caller
            // has to look at failed_entries to notice a partial restore.
            result.failed_entries.push_back({entry.format, failing->second});
        } else {
            contents_.push_back(entry);
        }
    }
    return result;
}

}  // namespace platform::sim
