/*
 * Wraps the clipboard service's operations and turns their status codes into the results and error
 * texts that callers see. A paste takes a snapshot, writes its text as an offer, and later hands
 * both to the restore, which uses the offer to learn whether the clipboard still holds the paste.
 * The plain copy stands apart and needs no snapshot.
 */
#include "clipboard_snapshot.hpp"

#include <algorithm>
#include <utility>

#include "framework/log.hpp"
#include "framework/services/clipboard/clipboard_service.hpp"

namespace app_lib::clipboard {
namespace {

constexpr const char* log_target = "app_lib::clipboard::windows";

using framework::ClipboardStatus;

}  // namespace

const std::vector<std::string>& formats_left_out_of_snapshots() {
    static const std::vector<std::string> formats = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS",
                                                     "application/x-qt-image"};
    return formats;
}

framework::Result<ClipboardSnapshot> take_clipboard_snapshot(framework::Clipboard& clipboard) {
    auto contents = clipboard.read_all(formats_left_out_of_snapshots());
    if (!contents) return framework::make_error("Failed to open clipboard for snapshot");
    // A format that answered no bytes cannot be put back; it is left out without a trace.
    std::erase_if(*contents, [](const framework::ClipboardEntry& entry) { return entry.bytes.empty(); });
    return std::move(*contents);
}

PasteTextWrite write_paste_text_to_clipboard(framework::Clipboard& clipboard, const std::string& text) {
    auto written = clipboard.offer_paste_text(text);
    switch (written.status) {
        case ClipboardStatus::Written:
            // The offer is what marks success; the flag matters to a caller only when the offer is
            // null.
            return {std::move(written.offer), {}, true};
        // The clipboard was not reached, so the caller has nothing to put back.
        case ClipboardStatus::Unreachable:
            return {nullptr, "Failed to open clipboard for write", false};
        // Both count as having given up the old contents, so the flag returned below tells the
        // caller to restore its snapshot.
        case ClipboardStatus::Refused:
        case ClipboardStatus::Superseded:
            break;
    }
    return {nullptr, "SetClipboardData failed", true};
}

framework::Result<void> copy_text_to_clipboard(framework::Clipboard& clipboard, const std::string& text) {
    switch (clipboard.write_text(text)) {
        case ClipboardStatus::Written:
            return {};
        case ClipboardStatus::Unreachable:
            return framework::make_error("Failed to open clipboard");
        case ClipboardStatus::Refused:
        case ClipboardStatus::Superseded:
            break;
    }
    return framework::make_error("SetClipboardData failed");
}

framework::Result<void> copy_text_to_clipboard(const framework::ApplicationHandle& app, const std::string& text) {
    auto clipboard = framework::application_clipboard(app);
    if (!clipboard) return framework::make_error("Failed to open clipboard");
    return copy_text_to_clipboard(*clipboard, text);
}

framework::Result<void> restore_clipboard_snapshot(framework::Clipboard& clipboard, ClipboardSnapshot snapshot,
                                                   framework::PasteOffer* paste) {
    // Repeated here because a snapshot need not come from take_clipboard_snapshot. The parameter
    // is this call's own, so the erasing does not reach a snapshot the caller kept.
    std::erase_if(snapshot, [](const framework::ClipboardEntry& entry) { return entry.bytes.empty(); });
    const auto written = clipboard.write_all(snapshot, paste);
    // Tested before the general failure below, which would otherwise report a superseded paste as
    // an error.
    if (written.status == ClipboardStatus::Superseded) {
        // Something was copied after the paste (by the user, or our own copy as the fallback
        // for the paste): that is the clipboard the user wants now.
        framework::log::info(log_target, "The clipboard changed during the paste; leaving it as it is");
        return {};
    }
    if (written.status != ClipboardStatus::Written) {
        return framework::make_error("Failed to open clipboard for restore");
    }
    // The status is already Written here, so a format that failed is only logged and the result is
    // still success.
    for (const auto& failure : written.failed_entries) {
        framework::log::warn(log_target, "Failed to restore clipboard format {}: {}", failure.format, failure.reason);
    }
    return {};
}

}  // namespace app_lib::clipboard
