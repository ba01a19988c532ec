/*
 * Supplies the key that seals store files, reading it from the keyring or making and keeping a new
 * one. The first get runs fetch while concurrent callers wait, and its outcome stays for the life
 * of the object, so a failed fetch is not repeated either.
 */
#include "store_seal_key.hpp"

#include "framework/log.hpp"

namespace framework::services {

namespace {

constexpr const char* kLogTarget = "framework::store";
constexpr const char* kKeyName = "store-seal-key";
constexpr const char* kKeyLabel = "Key of the sealed store files";

void warn_unsealed(const std::string& reason) {
    log::warn(kLogTarget, "No Secret Service keeps the store key ({}); store files holding secrets stay unsealed, "
                          "readable by this user only", reason);
}

}  // namespace

const SealKey* StoreSealKey::get() {
    std::call_once(fetched_, [this] { key_ = fetch(); });
    // The pointer leads into this object's own member, so it must not be used after the object is
    // gone.
    return key_ ? &*key_ : nullptr;
}

std::optional<SealKey> StoreSealKey::fetch() const {
    if (!keyring_) {
        warn_unsealed("this desktop has none");
        return std::nullopt;
    }
    auto stored = keyring_->find(kKeyName);
    if (!stored) {
        warn_unsealed(stored.error_text());
        return std::nullopt;
    }
    if (stored->has_value()) {
        if (auto key = SealKey::from_text(**stored)) return key;
        // Only whole keys are ever stored: files sealed under this text cannot exist.
        log::warn(kLogTarget, "The stored store key is damaged; a new one replaces it");
    }
    SealKey key = SealKey::random();
    // The new key is handed out only once the keyring has kept it; otherwise the next process
    // could not open what this one sealed.
    if (auto kept = keyring_->keep(kKeyName, kKeyLabel, key.to_text()); !kept) {
        warn_unsealed(kept.error_text());
        return std::nullopt;
    }
    return key;
}

}  // namespace framework::services
