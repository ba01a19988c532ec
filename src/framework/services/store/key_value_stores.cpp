/*
 * Keeps JSON stores in memory under numeric ids and carries their content to and from their files.
 * load confines the page's path to the data folder, fills a new store through read and registers
 * it by id and by file; later operations find it by that id. Modifications pass through change,
 * which calls write when the store saves automatically. One mutex covers the maps, the entries and
 * the file work: the public methods take it, while store, read, write, key_for and change expect
 * it to be held and must not lock it again.
 */
#include "key_value_stores.hpp"

#include "../confined_path.hpp"
#include "../data_file_kind.hpp"
#include "framework/log.hpp"
#include "store_file.hpp"

namespace framework::services {

namespace {

constexpr const char* kLogTarget = "framework::store";

Error database_in_place(const std::filesystem::path& file) {
    return make_error(file.string() + " is a database, not a store's file, and stays as it is");
}

Error unknown_store(uint64_t rid) { return make_error("no store is open with resource id " + std::to_string(rid)); }

// The file's keys in the file's order, then the defaults it lacks.
Json with_defaults(const Json& defaults, const Json& stored) {
    // Stored values win: defaults {"a":1,"b":2} over a stored {"a":5} give {"a":5,"b":2}. A key
    // stored as null counts as present, so its default does not replace it.
    Json entries = stored;
    for (const auto& [key, value] : defaults.items()) {
        if (!entries.contains(key)) entries[key] = value;
    }
    return entries;
}

}  // namespace

KeyValueStores::KeyValueStores(StoreSealing sealing) : seal_key_(std::move(sealing.keyring)) {
    // load looks its path up in this set by comparing path elements, so a name such as "./a.json"
    // has to be kept as "a.json" to match.
    for (const std::string& name : sealing.sealed_files) sealed_names_.insert(std::filesystem::path(name).lexically_normal());
}

Result<uint64_t> KeyValueStores::load(const std::filesystem::path& data_dir, const std::string& relative,
                                      const StoreOptions& options) {
    auto file = confined_path(data_dir, relative);
    if (!file) return file.error();
    std::lock_guard lock(mutex_);
    // An open store is answered as it is: the file is not read again and the options of this call
    // are ignored.
    if (auto open = by_file_.find(*file); open != by_file_.end()) return open->second;
    Store opened{*file, Json::object(), options, sealed_names_.contains(file->lexically_relative(data_dir))};
    if (auto read = this->read(opened, OnDamage::SetAside); !read) return read.error();
    // Ids are handed out only after a successful read, so a failed load leaves nothing in either
    // map and the next load of that file starts over.
    uint64_t rid = next_rid_++;
    stores_.emplace(rid, std::move(opened));
    by_file_.emplace(*file, rid);
    return rid;
}

Result<void> KeyValueStores::read(Store& target, OnDamage on_damage) {
    using Form = StoreFileContent::Form;
    auto content = read_store_file(target.file, [this] { return seal_key_.get(); });
    if (!content) return content.error();
    // Only a store's own file is ever set aside: another file a page names as a store stays.
    if (content->form == Form::Database) return database_in_place(target.file);
    if (content->form == Form::Damaged) {
        if (on_damage == OnDamage::Fail) {
            return make_error("failed to parse store file " + target.file.string() + ": " + content->damage);
        }
        if (!named_as_store(target.file)) {
            return make_error(target.file.string() + " is not a store's file (" + content->damage +
                              "; a store's file is named <name>.json), and stays as it is");
        }
        // If the damaged file cannot be moved, loading fails; going on would let the next write
        // replace the content meant to be kept.
        auto aside = set_aside_store_file(target.file, kDamagedSuffix);
        if (!aside) return aside.error();
        log::warn(kLogTarget, "Store file {} is damaged ({}); kept it as {} and started a fresh one",
                  target.file.string(), content->damage, aside->string());
    }
    target.unreadable_file = content->form == Form::Unreadable;
    if (target.unreadable_file) {
        log::warn(kLogTarget, "Store file {} is sealed with a key this session does not hold; it counts as empty",
                  target.file.string());
    }
    // What was sealed stays sealed, whatever the list of sealed files says.
    if (content->form == Form::Sealed) target.sealed = true;
    // With no usable content, as after setting a damaged file aside or for an unreadable one, the
    // store starts from the defaults alone.
    bool has_entries = content->form == Form::Plain || content->form == Form::Sealed;
    target.entries = has_entries ? with_defaults(target.options.defaults, content->entries) : target.options.defaults;
    if (content->form == Form::Plain && target.sealed) {
        // Writes what the file held rather than target.entries, so added defaults do not reach the
        // disk yet. A failure is only logged, because the entries are already in memory and the
        // store can still be used.
        if (const SealKey* key = key_for(target)) {
            // The secret must not stay readable on disk until the next change.
            if (auto sealed = write_store_file(target.file, content->entries, key); !sealed) {
                log::warn(kLogTarget, "Store file {} stays unsealed: {}", target.file.string(), sealed.error_text());
            }
        }
    }
    return {};
}

Result<void> KeyValueStores::write(Store& target) {
    // A store opened while its name was free may find a database created there since: the
    // store's write must not replace it.
    if (file_begins_with_database_header(target.file)) return database_in_place(target.file);
    if (target.unreadable_file) {
        auto aside = set_aside_store_file(target.file, kUnreadableSuffix);
        if (!aside) return aside.error();
        log::warn(kLogTarget, "Kept the unreadable store file {} as {}", target.file.string(), aside->string());
        // Cleared before the new file is written: the old one has already moved, so a retry after
        // a failed write must not try to move it again.
        target.unreadable_file = false;
    }
    return write_store_file(target.file, target.entries, key_for(target));
}

// The key is requested only for a sealed store, so writing an ordinary one does not ask for it.
// Null can also come back for a sealed store when no key is to be had.
const SealKey* KeyValueStores::key_for(const Store& target) { return target.sealed ? seal_key_.get() : nullptr; }

std::optional<uint64_t> KeyValueStores::find(const std::filesystem::path& data_dir, const std::string& relative) const {
    auto file = confined_path(data_dir, relative);
    // A path that confined_path refuses answers the same as a store that is not open: no id.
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
    // The whole object is copied because a change may replace all of it, as clear and reset do;
    // the copy is what a failed write restores.
    Json before = target->entries;
    change(target->entries);
    // Without auto_save the change stays in memory until save, and there is no write whose failure
    // could undo it.
    if (!target->options.auto_save) return {};
    auto written = write(*target);
    if (!written) target->entries = std::move(before);
    return written;
}

Result<std::optional<Json>> KeyValueStores::get(uint64_t rid, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Store* target = store(rid);
    if (!target) return unknown_store(rid);
    auto it = target->entries.find(key);
    // A missing key is a success holding no value, while an unknown id is an error. A key stored
    // as null answers a JSON null, not an empty optional.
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
    // Removing an absent key still passes through change, so with auto_save the file is written
    // even though nothing was erased.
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
    // Defaults are not put back here, but a later reload adds them again, because read fills in
    // the keys the file lacks.
    return change(rid, [](Json& entries) { entries = Json::object(); });
}

Result<void> KeyValueStores::reset(uint64_t rid) {
    std::lock_guard lock(mutex_);
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    // The lambda moves this copy into the entries; moving the option itself would leave nothing
    // for the next reset.
    Json defaults = target->options.defaults;
    return change(rid, [&](Json& entries) { entries = std::move(defaults); });
}

Result<void> KeyValueStores::save(uint64_t rid) {
    std::lock_guard lock(mutex_);
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    return write(*target);
}

Result<void> KeyValueStores::reload(uint64_t rid) {
    std::lock_guard lock(mutex_);
    Store* target = store(rid);
    if (!target) return unknown_store(rid);
    // read alters its target step by step, so it works on a copy that replaces the store only on
    // success. Changes not yet saved are then lost.
    Store reread = *target;
    if (auto read = this->read(reread, OnDamage::Fail); !read) return read.error();
    *target = std::move(reread);
    return {};
}

}  // namespace framework::services
