#pragma once
// Where the system keeps the user's microphone consent. A value is the text stored for a key,
// or none when the key or its value is missing or unreadable.
#include <optional>
#include <string>

namespace platform {

class ConsentStore {
public:
    virtual ~ConsentStore() = default;
    // The microphone consent choice of the given scope: "" for the user's own key,
    // "NonPackaged" for the key of programs installed without a package.
    virtual std::optional<std::string> microphone_consent(const std::string& scope) = 0;
};

}  // namespace platform
