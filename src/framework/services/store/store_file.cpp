/*
 * Turns a store's file into a JSON object and back, and moves a file aside under a free name.
 * Reading classifies the bytes in a fixed order, sealed, then database, then JSON, and reports the
 * outcome as a form; only a file that exists but cannot be read becomes an error. Writing goes the
 * other way: folders, text, optional seal, then one replacement of the whole file.
 */
#include "store_file.hpp"

#include <cerrno>

#include "../data_file_kind.hpp"
#include "framework/private_files.hpp"
#include "framework/regular_file.hpp"

namespace framework::services {

Result<StoreFileContent> read_store_file(const std::filesystem::path& path,
                                         const std::function<const SealKey*()>& key) {
    std::vector<uint8_t> bytes;
    if (int failure = read_regular_file(path, bytes)) {
        // No file yet is a normal outcome: the default content has the form Missing and an empty
        // object.
        if (failure == ENOENT) return StoreFileContent{};
        return make_error("failed to read store file " + path.string() + ": " + read_failure_text(failure));
    }
    const std::string content(bytes.begin(), bytes.end());
    if (is_sealed(content)) {
        const SealKey* seal_key = key();
        auto text = seal_key ? seal_key->open(content) : std::nullopt;
        // A null key, a seal that does not open and opened text that is not an object all end as
        // Unreadable, because a default Json is null and so fails the object test.
        Json entries = text ? Json::parse(*text, nullptr, false) : Json();
        if (!entries.is_object()) return StoreFileContent{StoreFileContent::Form::Unreadable};
        return StoreFileContent{StoreFileContent::Form::Sealed, std::move(entries)};
    }
    if (begins_with_database_header(content)) return StoreFileContent{StoreFileContent::Form::Database};
    Json entries = Json::parse(content, nullptr, false);
    if (entries.is_discarded()) return StoreFileContent{StoreFileContent::Form::Damaged, Json::object(), "not valid JSON"};
    if (!entries.is_object()) return StoreFileContent{StoreFileContent::Form::Damaged, Json::object(), "not a JSON object"};
    return StoreFileContent{StoreFileContent::Form::Plain, std::move(entries)};
}

Result<void> write_store_file(const std::filesystem::path& path, const Json& entries, const SealKey* key) {
    if (auto created = create_private_folders_or_fail(path.parent_path()); !created) return created.error();
    // Never throws: text that is not UTF-8 is written with replacement characters.
    std::string text = entries.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (key) text = key->seal(text);
    if (std::error_code failure = replace_private_file(path, text)) {
        return make_error("failed to write store file " + path.string() + ": " + failure.message());
    }
    return {};
}

Result<std::filesystem::path> set_aside_store_file(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path aside = path.string() + suffix;
    std::error_code error;
    // A failed existence check answers false and sets the error, so the second condition enters
    // the loop to report it instead of taking the name as free. With "a.json.damaged" taken, the
    // next names tried are "a.json.damaged-2" and "a.json.damaged-3".
    for (int number = 2; std::filesystem::exists(aside, error) || error; ++number) {
        if (error) return make_error("failed to set aside store file " + path.string() + ": " + error.message());
        aside = path.string() + suffix + "-" + std::to_string(number);
    }
    std::filesystem::rename(path, aside, error);
    if (error) return make_error("failed to set aside store file " + path.string() + ": " + error.message());
    return aside;
}

}  // namespace framework::services
