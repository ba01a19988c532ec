/*
 * Checks that an outcome and its reason fit together and writes one log line for a valid pair; a
 * mismatched pair or an unknown outcome gives an error and logs nothing.
 */
#include "delivery_decision.hpp"

#include "framework/log.hpp"

namespace app_lib::clipboard {

namespace {
constexpr const char* log_target = "app_lib::clipboard";
}  // namespace

framework::Result<void> log_delivery_decision(const std::string& outcome, const std::optional<std::string>& reason) {
    if (outcome == "pasted") {
        // Even an empty reason is rejected here, as only its presence is tested; a copy below
        // treats an empty one as missing.
        if (reason) return framework::make_error("A pasted transcription has no reason");
        framework::log::info(log_target, "Transcription delivered: pasted at the cursor");
        return {};
    }
    if (outcome == "copied") {
        if (!reason || reason->empty()) return framework::make_error("A copied transcription needs its reason");
        framework::log::info(log_target, "Transcription delivered: copied to the clipboard instead of pasted, because {}",
                             framework::log::supplied_text(*reason));
        return {};
    }
    return framework::make_error("Unsupported delivery outcome: " + outcome);
}

}  // namespace app_lib::clipboard
