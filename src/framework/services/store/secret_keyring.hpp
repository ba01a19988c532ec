#pragma once
// The desktop's keeper of secrets (on Linux the Secret Service over D-Bus). The store service
// keeps one secret there: the key that seals the store files holding credentials. Neither call
// ever prompts the user: a keyring that is locked or missing counts as no keyring, so no call
// waits on a person.
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace framework::services {

class SecretKeyring {
public:
    virtual ~SecretKeyring() = default;
    // The secret stored under `name`, or none when nothing is stored under it. An error when no
    // Secret Service answers or the secret sits in a locked keyring.
    virtual Result<std::optional<std::string>> find(const std::string& name) = 0;
    // Stores `secret` under `name` (shown to the user as `label`), replacing what was there. An
    // error when no Secret Service answers or its default keyring is missing or locked.
    virtual Result<void> keep(const std::string& name, const std::string& label, const std::string& secret) = 0;
};

}  // namespace framework::services
