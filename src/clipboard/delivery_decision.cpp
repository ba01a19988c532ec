#include "delivery_decision.hpp"

#include "framework/log.hpp"
#include "framework/unicode.hpp"

namespace app_lib::clipboard {

namespace {
constexpr const char* log_target = "app_lib::clipboard";
// A reason is a sentence; anything longer is cut so that one page cannot flood the log.
constexpr std::size_t longest_reason = 500;

std::string shortened(const std::string& reason) {
    std::u32string characters = framework::unicode::decode_utf8_lossy(reason);
    if (characters.size() <= longest_reason) return reason;
    characters.resize(longest_reason);
    return framework::unicode::encode_utf8(characters) + "…";
}
}  // namespace

framework::Result<void> log_delivery_decision(const std::string& outcome, const std::optional<std::string>& reason) {
    if (outcome == "pasted") {
        if (reason) return framework::make_error("A pasted transcription has no reason");
        framework::log::info(log_target, "Transcription delivered: pasted at the cursor");
        return {};
    }
    if (outcome == "copied") {
        if (!reason || reason->empty()) return framework::make_error("A copied transcription needs its reason");
        framework::log::info(log_target, "Transcription delivered: copied to the clipboard instead of pasted, because {}",
                             shortened(*reason));
        return {};
    }
    return framework::make_error("Unsupported delivery outcome: " + outcome);
}

}  // namespace app_lib::clipboard
