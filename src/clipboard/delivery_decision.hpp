#pragma once
// What became of a finished transcription, in one line of the program's log: pasted at the
// cursor, or copied to the clipboard and why. The page decides; the log is where a user's
// "why was my text not pasted?" is answered afterwards.
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace app_lib::clipboard {

// outcome: "pasted" or "copied"; a copy names its reason, a paste has none.
framework::Result<void> log_delivery_decision(const std::string& outcome, const std::optional<std::string>& reason);

}  // namespace app_lib::clipboard
