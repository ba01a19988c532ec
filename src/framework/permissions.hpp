#pragma once
// Which window may call which service command on the bridge. Application commands
// (no "plugin:" prefix) are not listed and never checked here.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace framework {

struct Grant {
    std::set<std::string> windows;  // plain labels, no wild cards
};

class PermissionTable {
public:
    // Grants `command` (the full bridge name, "plugin:<service>|<command>") to the windows.
    void grant(const std::string& command, std::set<std::string> windows);
    bool allows(const std::string& command, const std::string& window_label) const;
    std::size_t command_count() const { return grants_.size(); }
    std::vector<std::string> commands() const;

private:
    std::map<std::string, std::vector<Grant>> grants_;
};

// "Command <name> not allowed by ACL"
std::string not_allowed_text(const std::string& command);

}  // namespace framework
