#pragma once
// The open stores, each a JSON object kept in memory and in its file in the application data
// folder. Every operation is safe from any thread.
//
// Files named as sealed hold secrets: where the desktop's keyring keeps the seal key they are
// written sealed, and a plain one found at load is sealed at once. A sealed file this process
// cannot open (the key is gone or another one) counts as empty, and the first write moves it
// aside instead of replacing it: the content may still open once the right key is back, and
// the user can sign in again meanwhile.
//
// A plain file that is damaged (truncated, garbage, not a JSON object) must not keep the user
// out of what it stores: loading keeps it aside as "<name>.damaged" for the user, logs that,
// and opens a fresh store in its place. Only a store's own file ("<name>.json") is treated so:
// a database, or any other file of the data folder a page names, is refused and left alone.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include "secret_keyring.hpp"
#include "store_seal_key.hpp"

namespace framework::services {

struct StoreOptions {
    Json defaults = Json::object();  // the content of a store without a file, and after reset
    bool auto_save = true;           // every change is written to the file at once
};

struct StoreSealing {
    std::shared_ptr<SecretKeyring> keyring;  // null: this desktop has none
    std::set<std::string> sealed_files;      // paths relative to the data folder, as pages name them
};

class KeyValueStores {
public:
    explicit KeyValueStores(StoreSealing sealing = {});

    // Opens the store at `relative` inside `data_dir` and answers its resource id; the same
    // file answers the same id while it is open. A damaged file is set aside (see above); one
    // that cannot be read at all (no permission, not a regular file) is an error.
    Result<uint64_t> load(const std::filesystem::path& data_dir, const std::string& relative,
                          const StoreOptions& options);
    std::optional<uint64_t> find(const std::filesystem::path& data_dir, const std::string& relative) const;

    Result<std::optional<Json>> get(uint64_t rid, const std::string& key) const;
    Result<void> set(uint64_t rid, const std::string& key, Json value);
    Result<bool> remove(uint64_t rid, const std::string& key);  // whether the key was there
    Result<bool> has(uint64_t rid, const std::string& key) const;
    Result<Json> entries(uint64_t rid) const;  // the whole object
    Result<void> clear(uint64_t rid);          // no keys
    Result<void> reset(uint64_t rid);          // the defaults
    Result<void> save(uint64_t rid);
    // Reads the file again; on failure (a damaged file too, which stays as it is) the store
    // keeps what it had.
    Result<void> reload(uint64_t rid);

private:
    struct Store {
        std::filesystem::path file;
        Json entries;
        StoreOptions options;
        bool sealed = false;           // its content is secret
        bool unreadable_file = false;  // its file is sealed with a key this process lacks
    };

    Store* store(uint64_t rid);
    const Store* store(uint64_t rid) const;
    // What reading does with a damaged file: keep it aside and start fresh, or fail.
    enum class OnDamage { SetAside, Fail };
    // Reads the store's file into its entries (the defaults the file lacks added).
    Result<void> read(Store& target, OnDamage on_damage);
    // Writes the entries, setting an unreadable file aside first.
    Result<void> write(Store& target);
    const SealKey* key_for(const Store& target);
    // Applies `change`, writes the file when the store saves automatically, and undoes the
    // change when that write fails: memory and file never disagree after an error.
    template <class Change>
    Result<void> change(uint64_t rid, Change&& change);

    mutable std::mutex mutex_;
    std::set<std::filesystem::path> sealed_names_;
    StoreSealKey seal_key_;
    std::map<uint64_t, Store> stores_;
    std::map<std::filesystem::path, uint64_t> by_file_;
    uint64_t next_rid_ = 1;
};

}  // namespace framework::services
