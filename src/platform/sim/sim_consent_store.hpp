/*
 * Keeps consent values by scope behind one mutex, so a test can change them while another thread
 * asks.
 */
#pragma once
#include <map>
#include <mutex>

#include "platform/consent_store.hpp"

namespace platform::sim {

// Answers the consent values a test sets, per scope.
class SimConsentStore : public ConsentStore {
public:
    void set(const std::string& scope, std::optional<std::string> value) {
        std::lock_guard lock(mutex_);
        // Setting no value removes the scope, which then answers the same as one that was never
        // set.
        if (value) values_[scope] = *value; else values_.erase(scope);
    }
    std::optional<std::string> microphone_consent(const std::string& scope) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(scope);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

}  // namespace platform::sim
