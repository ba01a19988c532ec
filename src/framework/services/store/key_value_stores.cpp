#include "key_value_stores.hpp"

#include "../confined_path.hpp"
#include "store_file.hpp"

namespace framework::services {

namespace {

Error unknown_store(uint64_t rid) { return make_error("no store is open with resource id " + std::to_string(rid)); }

// The file's keys in the file's order, then the defaults it lacks.
Json with_defaults(const Json& defaults, const Json& stored) {
    Json entries = stored;
    for (const auto& [key, value] : defaults.items()) {
        if (!entries.contains(key)) entries[key] = value;
    }
    return entries;
}

}  // namespace

Result<uint64_t> KeyValueStores::load(const std::filesystem::path& data_dir, const std::string& relative,
                                      const StoreOptions& options) {
    auto file = confined_path(data_dir, relative);
    if (!file) return file.error();
    std::lock_guard lock(mutex_);
    if (auto open = by_file_.find(*file); open != by_file_.end()) return open->second;
    auto stored = read_store_file(*file);
    if (!stored) return stored.error();
    uint64_t rid = next_rid_++;
    Json entries = stored->has_value() ? with_defaults(options.defaults, **stored) : options.defaults;
    stores_.emplace(rid, Store{*file, std::move(entries), options});
    by_file_.emplace(*file, rid);
    return rid;
}

std::optional<uint64_t> KeyValueStores::find(const std::filesystem::path& data_dir, const std::string& relative) const {
    auto file = confined_path(data_dir, relative);
    if (!file) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto open = by_file_.find(*file);
    if (open == by_file_.end()) return std::nullopt;
    return open->second;
}

KeyValueStores::Store* KeyValueStores::store(uint64_t rid) {
    auto it = stores_.find(rid);
    return it == stores_.end() ? nullptr : &it->second;
}

const KeyValueStores::Store* KeyValueStores::store(uint64_t rid) const {
    auto it = stores_.find(rid);
    return it == stores_.end() ? nullptr : &it->second;
}

template <class Change>
Result<void> KeyValueStores::change(uint64_t rid, Change&& change) {
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    Json before = target->entries;
    change(target->entries);
    if (!target->options.auto_save) return {};
    auto written = write_store_file(target->file, target->entries);
    if (!written) target->entries = std::move(before);
    return written;
}

Result<std::optional<Json>> KeyValueStores::get(uint64_t rid, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Store* target = store(rid);
    if (!target) return unknown_store(rid);
    auto it = target->entries.find(key);
    if (it == target->entries.end()) return std::optional<Json>();
    return std::optional<Json>(*it);
}

Result<void> KeyValueStores::set(uint64_t rid, const std::string& key, Json value) {
    std::lock_guard lock(mutex_);
    return change(rid, [&](Json& entries) { entries[key] = std::move(value); });
}

Result<bool> KeyValueStores::remove(uint64_t rid, const std::string& key) {
    std::lock_guard lock(mutex_);
    bool existed = false;
    auto changed = change(rid, [&](Json& entries) { existed = entries.erase(key) > 0; });
    if (!changed) return changed.error();
    return existed;
}

Result<bool> KeyValueStores::has(uint64_t rid, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Store* target = store(rid);
    if (!target) return unknown_store(rid);
    return target->entries.contains(key);
}

Result<Json> KeyValueStores::entries(uint64_t rid) const {
    std::lock_guard lock(mutex_);
    const Store* target = store(rid);
    if (!target) return unknown_store(rid);
    return target->entries;
}

Result<void> KeyValueStores::clear(uint64_t rid) {
    std::lock_guard lock(mutex_);
    return change(rid, [](Json& entries) { entries = Json::object(); });
}

Result<void> KeyValueStores::reset(uint64_t rid) {
    std::lock_guard lock(mutex_);
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    Json defaults = target->options.defaults;
    return change(rid, [&](Json& entries) { entries = std::move(defaults); });
}

Result<void> KeyValueStores::save(uint64_t rid) {
    std::lock_guard lock(mutex_);
    const Store* target = store(rid);
    if (!target) return unknown_store(rid);
    return write_store_file(target->file, target->entries);
}

Result<void> KeyValueStores::reload(uint64_t rid) {
    std::lock_guard lock(mutex_);
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    auto stored = read_store_file(target->file);
    if (!stored) return stored.error();
    target->entries =
        stored->has_value() ? with_defaults(target->options.defaults, **stored) : target->options.defaults;
    return {};
}

}  // namespace framework::services
