/*
 * Guards the JSON parser for call arguments: a flat scan measures the nesting first, and only text
 * within the limit is parsed into a value.
 */
#include "argument_text.hpp"

#include <algorithm>

namespace framework {

std::size_t json_nesting(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                // The next character is skipped, so an escaped quote does not end the string:
                // {"a":"\"["} has depth 1.
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Returns limit + 1 at most, enough for the caller's comparison.
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket must not wrap the unsigned depth; the parser rejects such
            // text later.
            --depth;
        }
    }
    return deepest;
}

Result<Json> parse_arguments(std::string_view text, std::string_view command) {
    const std::string refused = "invalid arguments for command " + std::string(command);
    if (json_nesting(text, kMaxArgumentNesting) > kMaxArgumentNesting) {
        return make_error(refused + ": nested deeper than " + std::to_string(kMaxArgumentNesting) + " levels");
    }
    // With exceptions turned off, a syntax error comes back as a discarded value.
    Json arguments = Json::parse(text, nullptr, false);
    if (arguments.is_discarded()) return make_error(refused + ": not JSON");
    return arguments;
}

}  // namespace framework
