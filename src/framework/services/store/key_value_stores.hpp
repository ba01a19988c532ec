#pragma once
// The open stores, each a JSON object kept in memory and in its file in the application data
// folder. Every operation is safe from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace framework::services {

struct StoreOptions {
    Json defaults = Json::object();  // the content of a store without a file, and after reset
    bool auto_save = true;           // every change is written to the file at once
};

class KeyValueStores {
public:
    // Opens the store at `relative` inside `data_dir` and answers its resource id; the same
    // file answers the same id while it is open. A file that cannot be parsed is an error and
    // stays as it is.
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
    // Reads the file again; on failure the store keeps what it had.
    Result<void> reload(uint64_t rid);

private:
    struct Store {
        std::filesystem::path file;
        Json entries;
        StoreOptions options;
    };

    Store* store(uint64_t rid);
    const Store* store(uint64_t rid) const;
    // Applies `change`, writes the file when the store saves automatically, and undoes the
    // change when that write fails: memory and file never disagree after an error.
    template <class Change>
    Result<void> change(uint64_t rid, Change&& change);

    mutable std::mutex mutex_;
    std::map<uint64_t, Store> stores_;
    std::map<std::filesystem::path, uint64_t> by_file_;
    uint64_t next_rid_ = 1;
};

}  // namespace framework::services
