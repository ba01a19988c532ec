/*
 * Keeps a list of grants per command and answers lookups by exact command name and window label.
 */
#include "permissions.hpp"

namespace framework {

void PermissionTable::grant(const std::string& command, std::set<std::string> windows) {
    // Repeated grants add up: granting to "a" and later to "b" allows both.
    grants_[command].push_back(Grant{std::move(windows)});
}

bool PermissionTable::allows(const std::string& command, const std::string& window_label) const {
    auto it = grants_.find(command);
    // A command without grants is denied to every window.
    if (it == grants_.end()) return false;
    for (const Grant& grant : it->second) {
        if (grant.windows.contains(window_label)) return true;
    }
    return false;
}

std::vector<std::string> PermissionTable::commands() const {
    std::vector<std::string> names;
    names.reserve(grants_.size());
    // Names come out sorted and unique, as the map keeps them.
    for (const auto& [name, grants] : grants_) names.push_back(name);
    return names;
}

std::string not_allowed_text(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
}

}  // namespace framework
