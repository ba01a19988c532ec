#pragma once
// A clipboard in memory for unit tests: scripted failures, a scripted fetch of pasted text,
// and every call recorded into an optional shared journal ("snapshot", "offer <text>",
// "target <window>", "wait_fetch <ms>", "write_text <text>", "restore <n>"). A paste's text
// stays "on the clipboard" until the next write.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "call_journal.hpp"
#include "framework/services/clipboard/clipboard.hpp"

namespace platform::sim {

class SimClipboard : public framework::Clipboard {
public:
    explicit SimClipboard(std::shared_ptr<CallJournal> journal = nullptr) : journal_(std::move(journal)) {}

    void set_contents(framework::ClipboardContents contents);
    framework::ClipboardContents contents() const;
    void fail_read(bool fail);
    void set_write_text_status(framework::ClipboardStatus status);
    void set_offer_status(framework::ClipboardStatus status);
    // Whether the target fetches pasted text before the wait for it runs out.
    void set_paste_fetched(bool fetched);
    void set_write_all_status(framework::ClipboardStatus status);
    // Restoring this format fails with `reason`; the others are still written.
    void fail_format_on_write(std::string format, std::string reason);

    std::optional<framework::ClipboardContents> read_all(const std::vector<std::string>& left_out) override;
    framework::ClipboardStatus write_text(const std::string& text) override;
    framework::PasteOfferResult offer_paste_text(const std::string& text) override;
    framework::ClipboardWriteAllResult write_all(const framework::ClipboardContents& contents,
                                                 framework::PasteOffer* paste) override;

private:
    class Offer;
    void note(std::string entry);

    std::shared_ptr<CallJournal> journal_;
    mutable std::mutex mutex_;
    framework::ClipboardContents contents_;
    bool fail_read_ = false;
    framework::ClipboardStatus write_text_status_ = framework::ClipboardStatus::Written;
    framework::ClipboardStatus offer_status_ = framework::ClipboardStatus::Written;
    bool paste_fetched_ = true;
    framework::ClipboardStatus write_all_status_ = framework::ClipboardStatus::Written;
    std::map<std::string, std::string> failing_formats_;
    const framework::PasteOffer* current_offer_ = nullptr;  // the paste whose text the clipboard holds
};

}  // namespace platform::sim
