#include "state_script.hpp"

namespace app_lib::state_script {

namespace {

std::string script_safe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        // Outside strings JSON never has "<" or these two code points, so escaping them
        // changes no value.
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string json_literal(const framework::Json& value) {
    return script_safe(value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

void push_state(const framework::ApplicationHandle& app, const framework::Window& window, const std::string& event,
                const framework::Json& payload, const std::string& script) {
    app.emit(event, payload);
    (void)window.eval(script);
}

}  // namespace app_lib::state_script
