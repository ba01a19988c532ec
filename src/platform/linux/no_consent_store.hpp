#pragma once
#include "platform/consent_store.hpp"

namespace platform::linux_backend {

// Linux keeps no per-application microphone consent: nothing is stored, so nothing denies.
class NoConsentStore : public ConsentStore {
public:
    std::optional<std::string> microphone_consent(const std::string&) override { return std::nullopt; }
};

}  // namespace platform::linux_backend
