#pragma once
// The event bus on the bridge: "plugin:event|listen", "unlisten", "emit" and "emit_to".
#include <string>

namespace framework {

class AppCore;
struct Invocation;

struct EventService {
    static constexpr const char* kKey = "event";
    static bool handle(AppCore& core, const std::string& command, Invocation& invocation);
};

}  // namespace framework
