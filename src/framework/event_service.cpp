/*
 * Serves the event commands of the bridge by checking their arguments and passing them on to
 * AppCore. Listening is tied to the calling window's label, while emitting reaches one window or
 * all listening ones. Once the command name is known, each path answers the responder and returns
 * true.
 */
#include "event_service.hpp"

#include "core.hpp"

namespace framework {

namespace {

std::optional<std::string> string_field(const Json* args, const char* key) {
    if (!args || !args->contains(key) || !(*args)[key].is_string()) return std::nullopt;
    return (*args)[key].get<std::string>();
}

std::string bad_argument(const std::string& command, const char* key, const char* expected) {
    return "invalid args `" + std::string(key) + "` for command `" + command + "`: expected " + expected;
}

}  // namespace

bool EventService::handle(AppCore& core, const std::string& command, Invocation& invocation) {
    // Nothing is answered here: the false makes AppCore::invoke reject the name as not found.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
    const Responder& responder = invocation.responder;
    const Json* args = invocation.arguments();
    auto event = string_field(args, "event");
    if (!event) {
        responder.reject(bad_argument(command, "event", "a string"));
        return true;
    }
    if (command == "listen") {
        responder.resolve(core.listen(invocation.window_label, *event));
    } else if (command == "unlisten") {
        // An event was found, so args is a non-null object. An id of 3 passes; -1 and 3.0 are
        // refused.
        if (!args->contains("eventId") || !(*args)["eventId"].is_number_unsigned()) {
            responder.reject(bad_argument(command, "eventId", "an unsigned integer"));
            return true;
        }
        core.unlisten(invocation.window_label, *event, (*args)["eventId"].get<uint64_t>());
        responder.resolve(nullptr);
    } else {
        std::optional<std::string> target;
        if (command == "emit_to") {
            target = string_field(args, "target");
            if (!target) {
                responder.reject(bad_argument(command, "target", "a string"));
                return true;
            }
        }
        // A missing payload is sent as null, and an empty target means all listening windows.
        core.emit(target, *event, args->value("payload", Json(nullptr)));
        responder.resolve(nullptr);
    }
    return true;
}

}  // namespace framework
