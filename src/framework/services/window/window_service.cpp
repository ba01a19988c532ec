/*
 * Answers window commands by looking the name up in a fixed table and running the entry found
 * against the calling window. handle() settles in order whether the command is known, whether a
 * given label is the caller's own and whether that window still exists, and only then runs the
 * entry. Entries produce a Result<Json>, which goes to respond(); refusals made before that reject
 * the responder directly. The answer() overloads bring typed results into that form through
 * to_json_value().
 */
#include "window_service.hpp"

#include <cmath>
#include <functional>
#include <map>

#include "../arguments.hpp"
#include "../respond.hpp"
#include "framework/app_handle.hpp"
#include "framework/core.hpp"
#include "window_json.hpp"

namespace framework::services {

namespace {

// What a command has to work with: the call, and the calling window when it still exists.
struct Call {
    // These references point at objects handle() works with, so a Call is good only while the
    // command runs and must not be stored for later.
    const Invocation& invocation;
    const Window& window;
    Arguments args;
};

using Command = std::function<Result<Json>(const Call&)>;

// answer() picks one of these overloads by the type a query returned; a query with a new result
// type needs a matching overload here.
Json to_json_value(bool value) { return value; }
Json to_json_value(double value) { return value; }
Json to_json_value(const PhysicalSize& value) { return to_json(value); }
Json to_json_value(const PhysicalPosition& value) { return to_json(value); }
Json to_json_value(const PhysicalPoint& value) { return to_json(value); }
// Finding no monitor is a success answered with null, not an error.
Json to_json_value(const std::optional<Monitor>& value) { return value ? to_json(*value) : Json(nullptr); }
Json to_json_value(const std::vector<Monitor>& value) {
    // Made an array up front so that an empty list is still answered as [].
    Json list = Json::array();
    for (const Monitor& monitor : value) list.push_back(to_json(monitor));
    return list;
}

Result<Json> answer(const Result<void>& done) { return null_on_success(done); }

template <class T>
Result<Json> answer(const Result<T>& done) {
    // An error passes through unchanged; the value may be read only after this test.
    if (!done) return done.error();
    return to_json_value(*done);
}

// {value: {Logical: {width, height}}}, both above 0.
Result<LogicalSize> logical_size(const Arguments& args) {
    Json value = args.value("value");
    const char* expected = "{Logical: {width, height}} with both above 0";
    // Each test guards the next: a key is looked up only in something already known to be an
    // object.
    if (!value.is_object() || !value.contains("Logical") || !value["Logical"].is_object()) {
        return args.invalid("value", expected);
    }
    const Json& logical = value["Logical"];
    LogicalSize size;
    // Pairing each key with the field it fills puts width and height through the same checks; a
    // width of 800 with a height of 0 is refused on the second round.
    for (auto [key, target] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
        if (!logical.contains(key) || !logical[key].is_number()) return args.invalid("value", expected);
        *target = logical[key].get<double>();
        // Written as a negated comparison because a comparison with NaN is false, so NaN is
        // refused here too; isfinite() then refuses infinity.
        if (!(*target > 0) || !std::isfinite(*target)) return args.invalid("value", expected);
    }
    return size;
}

// A query of the settings the calling window was created with.
Command creation_setting(std::function<Json(const WindowConfig&)> read) {
    // The reader is moved into the command because the table keeps the command long after
    // creation_setting() has returned.
    return [read = std::move(read)](const Call& call) -> Result<Json> {
        // The settings are looked up by label at each call, and a label without any gets the same
        // wording as a missing window in handle().
        auto config = call.invocation.app.core()->window_config(call.window.label());
        if (!config) return make_error("window `" + call.window.label() + "` not found");
        return read(*config);
    };
}

Result<Json> current_monitor(const Call& call) {
    auto position = call.window.outer_position();
    if (!position) return position.error();
    auto size = call.window.outer_size();
    if (!size) return size.error();
    // Dividing by 2.0 rather than 2 keeps the half pixel of an odd size: a window at x 100 that is
    // 801 wide has its centre at 500.5. The centre decides which monitor counts when the window
    // spans two.
    double centre_x = position->x + size->width / 2.0;
    double centre_y = position->y + size->height / 2.0;
    return answer(call.invocation.app.monitor_from_point(centre_x, centre_y));
}

// The table is built on the first call, which the language makes safe between threads, and is only
// read afterwards. A command exists for handle() once it has an entry here.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"set_size",
         [](const Call& call) -> Result<Json> {
             // The size is checked in full before the window is touched, so a bad argument leaves
             // it as it was.
             auto size = logical_size(call.args);
             if (!size) return size.error();
             return answer(call.window.set_size(*size));
         }},
        {"start_dragging", [](const Call& call) { return answer(call.window.start_dragging()); }},
        {"is_visible", [](const Call& call) { return answer(call.window.is_visible()); }},
        {"inner_size", [](const Call& call) { return answer(call.window.inner_size()); }},
        {"outer_size", [](const Call& call) { return answer(call.window.outer_size()); }},
        {"outer_position", [](const Call& call) { return answer(call.window.outer_position()); }},
        {"scale_factor", [](const Call& call) { return answer(call.window.scale_factor()); }},
        {"title", creation_setting([](const WindowConfig& config) { return Json(config.title); })},
        {"is_decorated", creation_setting([](const WindowConfig& config) { return Json(config.decorations); })},
        {"is_resizable", creation_setting([](const WindowConfig& config) { return Json(config.resizable); })},
        {"is_maximizable", creation_setting([](const WindowConfig& config) { return Json(config.maximizable); })},
        {"is_minimizable", creation_setting([](const WindowConfig& config) { return Json(config.minimizable); })},
        {"is_closable", creation_setting([](const WindowConfig& config) { return Json(config.closable); })},
        {"current_monitor", current_monitor},
        {"primary_monitor", [](const Call& call) { return answer(call.invocation.app.primary_monitor()); }},
        {"available_monitors", [](const Call& call) { return answer(call.invocation.app.available_monitors()); }},
        {"monitor_from_point",
         [](const Call& call) -> Result<Json> {
             // x is read first, so when both arguments are bad the error returned is the one for
             // x.
             auto x = call.args.number("x");
             if (!x) return x.error();
             auto y = call.args.number("y");
             if (!y) return y.error();
             return answer(call.invocation.app.monitor_from_point(*x, *y));
         }},
        {"cursor_position", [](const Call& call) { return answer(call.invocation.app.cursor_position()); }},
        {"get_all_windows",
         [](const Call& call) -> Result<Json> {
             Json labels = Json::array();
             for (const Window& window : call.invocation.app.windows()) labels.push_back(window.label());
             return labels;
         }},
    };
    return table;
}

// A page names its own window or none; naming another would let it act on that window.
Result<void> check_label(const Arguments& args, const std::string& caller) {
    // Leaving the label out is fine, since the command is given the caller's window in either
    // case.
    if (!args.has("label")) return {};
    auto label = args.string("label");
    // A label that is present but fails to read refuses the call; it is not treated as absent.
    if (!label) return label.error();
    if (*label != caller) return make_error("window `" + caller + "` may not act on window `" + *label + "`");
    return {};
}

}  // namespace

Result<ServiceStart> WindowService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool WindowService::handle(const std::string& command, Invocation& invocation) {
    auto found = commands().find(command);
    // False means the command is not one of ours, and the responder is left untouched. Once the
    // name is known the answer is true, even for a rejected call, because the responder has then
    // been used.
    if (found == commands().end()) return false;
    Arguments args(invocation);
    // This comes before the window lookup, so a foreign label is refused with its own message even
    // when the calling window is gone.
    if (auto refused = check_label(args, invocation.window_label); !refused) {
        invocation.responder.reject(refused.error_text());
        return true;
    }
    auto window = invocation.app.get_window(invocation.window_label);
    if (!window) {
        invocation.responder.reject("window `" + invocation.window_label + "` not found");
        return true;
    }
    // The window and arguments are locals of this function, which works because the command runs
    // to its result before respond() is entered.
    respond(invocation.responder, found->second(Call{invocation, *window, args}));
    return true;
}

}  // namespace framework::services
