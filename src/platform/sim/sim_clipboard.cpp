#include "sim_clipboard.hpp"

#include <algorithm>

namespace platform::sim {
namespace {

using framework::ClipboardStatus;

framework::ClipboardContents text_contents(const std::string& text) {
    return {{"text/plain", std::vector<uint8_t>(text.begin(), text.end())}};
}

class SimPasteOffer : public framework::PasteOffer {
public:
    SimPasteOffer(std::shared_ptr<CallJournal> journal, bool fetched) : journal_(std::move(journal)), fetched_(fetched) {}

    bool wait_until_fetched(std::chrono::milliseconds timeout) override {
        if (journal_) journal_->record("wait_fetch " + std::to_string(timeout.count()));
        return fetched_;
    }

private:
    std::shared_ptr<CallJournal> journal_;
    bool fetched_;
};

}  // namespace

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

void SimClipboard::fail_format_on_write(std::string format, std::string reason) {
    std::lock_guard lock(mutex_);
    failing_formats_[std::move(format)] = std::move(reason);
}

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
    if (write_text_status_ == ClipboardStatus::Written) contents_ = text_contents(text);
    if (write_text_status_ == ClipboardStatus::Refused) contents_.clear();
    return write_text_status_;
}

framework::PasteOfferResult SimClipboard::offer_paste_text(const std::string& text) {
    note("offer " + text);
    std::lock_guard lock(mutex_);
    switch (offer_status_) {
        case ClipboardStatus::Written:
            contents_ = text_contents(text);
            return {ClipboardStatus::Written, std::make_shared<SimPasteOffer>(journal_, paste_fetched_)};
        case ClipboardStatus::Refused:
            // Like a system that empties the clipboard before it refuses the new data.
            contents_.clear();
            return {ClipboardStatus::Refused, nullptr};
        case ClipboardStatus::Unreachable:
            break;
    }
    return {ClipboardStatus::Unreachable, nullptr};
}

framework::ClipboardWriteAllResult SimClipboard::write_all(const framework::ClipboardContents& contents) {
    note("restore " + std::to_string(contents.size()));
    std::lock_guard lock(mutex_);
    if (write_all_status_ != ClipboardStatus::Written) return {write_all_status_, {}};
    framework::ClipboardWriteAllResult result{ClipboardStatus::Written, {}};
    contents_.clear();
    for (const auto& entry : contents) {
        const auto failing = failing_formats_.find(entry.format);
        if (failing != failing_formats_.end()) {
            result.failed_entries.push_back({entry.format, failing->second});
        } else {
            contents_.push_back(entry);
        }
    }
    return result;
}

}  // namespace platform::sim
