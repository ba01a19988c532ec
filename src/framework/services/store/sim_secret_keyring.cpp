/*
 * Stands in for the desktop's keyring with a map in memory, guarded by a mutex. find and keep
 * count as calls and fail while the service is marked unavailable; secret and replace reach the
 * map directly, without either effect.
 */
#include "sim_secret_keyring.hpp"

namespace framework::services {

namespace {

Error no_service() { return make_error("The name org.freedesktop.secrets was not provided by any .service files"); }

}  // namespace

Result<std::optional<std::string>> SimSecretKeyring::find(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Counted before the availability check, so failed attempts show up in calls() as well.
    ++calls_;
    if (!available_) return no_service();
    auto found = secrets_.find(name);
    if (found == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
}

// The label is ignored, and a second keep under the same name overwrites the first.
Result<void> SimSecretKeyring::keep(const std::string& name, const std::string&, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (!available_) return no_service();
    secrets_[name] = secret;
    return {};
}

std::optional<std::string> SimSecretKeyring::secret(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = secrets_.find(name);
    if (found == secrets_.end()) return std::nullopt;
    return found->second;
}

void SimSecretKeyring::replace(const std::string& name, const std::string& secret) {
    std::lock_guard lock(mutex_);
    // Works even while the service is unavailable, and adds the name if it was not there.
    secrets_[name] = secret;
}

int SimSecretKeyring::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace framework::services
