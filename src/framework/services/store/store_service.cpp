/*
 * Routes the page's store commands to the open key-value stores and turns their results into JSON
 * answers. handle looks the name up in one fixed table; the entry found decodes its arguments,
 * calls the stores and answers a value or an error, which handle passes to the responder. Wrappers
 * decode the arguments that many commands share, so a body runs only with a valid rid, and a valid
 * key where it needs one. The stores object is the only state kept between commands.
 */
#include "store_service.hpp"

#include <functional>
#include <map>

#include "../arguments.hpp"
#include "../respond.hpp"
#include "framework/app_handle.hpp"

namespace framework::services {

namespace {

Result<Json> answer(const Result<void>& done) { return null_on_success(done); }

// Moves the stored value into JSON, or passes the error on unchanged. Calls that yield no value
// take the overload above instead.
template <class T>
Result<Json> answer(Result<T> done) {
    if (!done) return done.error();
    return Json(std::move(*done));
}

// Decodes the optional `options` argument. A field of the wrong type is refused by name, so a page
// learns of its mistake instead of silently getting the default.
Result<StoreOptions> store_options(const Arguments& args) {
    auto options = args.object_or_empty("options");
    if (!options) return options.error();
    StoreOptions decoded;
    // A missing field and an explicit null are treated alike: both leave the default set in
    // StoreOptions.
    if (auto defaults = options->find("defaults"); defaults != options->end() && !defaults->is_null()) {
        if (!defaults->is_object()) return args.invalid("options", "`defaults` to be an object");
        decoded.defaults = *defaults;
    }
    if (auto auto_save = options->find("autoSave"); auto_save != options->end() && !auto_save->is_null()) {
        if (!auto_save->is_boolean()) return args.invalid("options", "`autoSave` to be a boolean");
        decoded.auto_save = auto_save->get<bool>();
    }
    return decoded;
}

using Command = std::function<Result<Json>(KeyValueStores&, const Arguments&, const ApplicationHandle&)>;

// The commands that act on one open store: the rid, then the rest.
using StoreCommand = std::function<Result<Json>(KeyValueStores&, uint64_t rid, const Arguments&)>;

// Wraps a body so that the rid is decoded first; a bad rid is answered as an error and the body
// never runs. The body is moved into the returned closure, which owns it for as long as the table
// entry exists.
Command on_store(StoreCommand body) {
    return [body = std::move(body)](KeyValueStores& stores, const Arguments& args, const ApplicationHandle&) {
        auto rid = args.unsigned_integer("rid");
        if (!rid) return Result<Json>(rid.error());
        return body(stores, *rid, args);
    };
}

// Same, with the key as well.
using KeyCommand = std::function<Result<Json>(KeyValueStores&, uint64_t rid, const std::string& key, const Arguments&)>;

// Builds on on_store, so the arguments are checked in the order rid, key, then whatever the body
// reads itself. With both missing, the page hears about the rid.
Command on_key(KeyCommand body) {
    return on_store([body = std::move(body)](KeyValueStores& stores, uint64_t rid, const Arguments& args) {
        auto key = args.string("key");
        if (!key) return Result<Json>(key.error());
        return body(stores, rid, *key, args);
    });
}

// Reads the whole object of one store and lets `shape` turn it into the answer. An error from the
// stores, such as for a rid they do not accept, returns before `shape` is called, so the shapes
// need no error handling.
Result<Json> entries_as(KeyValueStores& stores, uint64_t rid, const std::function<Json(const Json&)>& shape) {
    auto entries = stores.entries(rid);
    if (!entries) return entries.error();
    return shape(*entries);
}

// Built on the first call and constant afterwards, so later look-ups need no lock. A new command
// needs only an entry here, since handle finds it by name.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"load",
         [](KeyValueStores& stores, const Arguments& args, const ApplicationHandle& app) -> Result<Json> {
             auto path = args.string("path");
             if (!path) return path.error();
             auto options = store_options(args);
             if (!options) return options.error();
             auto folder = app.app_data_dir();
             if (!folder) return folder.error();
             return answer(stores.load(*folder, *path, *options));
         }},
        {"get_store",
         [](KeyValueStores& stores, const Arguments& args, const ApplicationHandle& app) -> Result<Json> {
             auto path = args.string("path");
             if (!path) return path.error();
             auto folder = app.app_data_dir();
             if (!folder) return folder.error();
             // A file that is not open is an answer, null, and not an error; this command does not
             // open it.
             auto rid = stores.find(*folder, *path);
             return rid ? Json(*rid) : Json(nullptr);
         }},
        {"get", on_key([](KeyValueStores& stores, uint64_t rid, const std::string& key, const Arguments&) -> Result<Json> {
             auto value = stores.get(rid, key);
             if (!value) return value.error();
             // The second element tells a stored null from an absent key: the first answers [null,
             // true], the second [null, false].
             return Json::array({value->value_or(nullptr), value->has_value()});
         })},
        {"set", on_key([](KeyValueStores& stores, uint64_t rid, const std::string& key, const Arguments& args) {
             return answer(stores.set(rid, key, args.value("value")));
         })},
        {"delete", on_key([](KeyValueStores& stores, uint64_t rid, const std::string& key, const Arguments&) {
             return answer(stores.remove(rid, key));
         })},
        {"has", on_key([](KeyValueStores& stores, uint64_t rid, const std::string& key, const Arguments&) {
             return answer(stores.has(rid, key));
         })},
        {"keys", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) {
             return entries_as(stores, rid, [](const Json& entries) {
                 Json keys = Json::array();
                 for (const auto& [key, value] : entries.items()) keys.push_back(key);
                 return keys;
             });
         })},
        {"values", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) {
             return entries_as(stores, rid, [](const Json& entries) {
                 Json values = Json::array();
                 for (const auto& [key, value] : entries.items()) values.push_back(value);
                 return values;
             });
         })},
        {"entries", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) {
             return entries_as(stores, rid, [](const Json& entries) {
                 Json pairs = Json::array();
                 for (const auto& [key, value] : entries.items()) pairs.push_back(Json::array({key, value}));
                 return pairs;
             });
         })},
        {"length", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) {
             return entries_as(stores, rid, [](const Json& entries) { return Json(entries.size()); });
         })},
        {"clear", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) { return answer(stores.clear(rid)); })},
        {"reset", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) { return answer(stores.reset(rid)); })},
        {"save", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) { return answer(stores.save(rid)); })},
        {"reload", on_store([](KeyValueStores& stores, uint64_t rid, const Arguments&) { return answer(stores.reload(rid)); })},
    };
    return table;
}

}  // namespace

Result<ServiceStart> StoreService::start(const ApplicationHandle&) { return ServiceStart::Continue; }

bool StoreService::handle(const std::string& command, Invocation& invocation) {
    auto found = commands().find(command);
    // Returns before anything is sent, so the responder is still unused when the command is not
    // one of this table's.
    if (found == commands().end()) return false;
    // From here the command counts as handled even when it fails: the failure goes to the page
    // through the responder, not through the return value.
    respond(invocation.responder, found->second(stores_, Arguments(invocation), invocation.app));
    return true;
}

}  // namespace framework::services
