#pragma once
// Where the store service gets its seal key: from the desktop's keyring, asked once per process
// on first need; a missing key is made at random and kept there. Without a keyring that can
// keep it, files stay unsealed (owner-only) and one warning says so.
#include <memory>
#include <mutex>
#include <optional>

#include "seal_key.hpp"
#include "secret_keyring.hpp"

namespace framework::services {

class StoreSealKey {
public:
    // Null: this platform has no keyring.
    explicit StoreSealKey(std::shared_ptr<SecretKeyring> keyring) : keyring_(std::move(keyring)) {}

    // The key, or null when no keyring can keep one.
    const SealKey* get();

private:
    std::optional<SealKey> fetch() const;

    std::shared_ptr<SecretKeyring> keyring_;
    std::once_flag fetched_;
    std::optional<SealKey> key_;
};

}  // namespace framework::services
