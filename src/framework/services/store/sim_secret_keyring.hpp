#pragma once
// A keyring in memory for tests: it can be switched off (no Secret Service on the bus), its
// secrets can be read and replaced directly, and it counts the calls it answered.
#include <map>
#include <mutex>

#include "secret_keyring.hpp"

namespace framework::services {

class SimSecretKeyring : public SecretKeyring {
public:
    explicit SimSecretKeyring(bool available = true) : available_(available) {}

    Result<std::optional<std::string>> find(const std::string& name) override;
    Result<void> keep(const std::string& name, const std::string& label, const std::string& secret) override;

    std::optional<std::string> secret(const std::string& name) const;
    void replace(const std::string& name, const std::string& secret);
    int calls() const;

private:
    mutable std::mutex mutex_;
    bool available_;
    std::map<std::string, std::string> secrets_;
    int calls_ = 0;
};

}  // namespace framework::services
