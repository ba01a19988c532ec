/*
 * Loads libsecret at run time and fills a table with the functions the keyring needs. The table is
 * handed out only when every lookup succeeded, so callers need not test single pointers.
 */
#include "libsecret_library.hpp"

#include "framework/shared_library.hpp"

namespace framework::services {
namespace {

Result<LibsecretLibrary> open_libsecret() {
    auto library = SharedLibrary::open("libsecret-1.so.0", "libsecret");
    if (!library) return library.error();
    LibsecretLibrary secret{};
    library->resolve("secret_service_get_sync", secret.service_get_sync);
    library->resolve("secret_service_search_sync", secret.service_search_sync);
    library->resolve("secret_collection_for_alias_sync", secret.collection_for_alias_sync);
    library->resolve("secret_collection_get_locked", secret.collection_get_locked);
    library->resolve("secret_item_create_sync", secret.item_create_sync);
    library->resolve("secret_item_get_locked", secret.item_get_locked);
    library->resolve("secret_item_get_secret", secret.item_get_secret);
    library->resolve("secret_value_new", secret.value_new);
    library->resolve("secret_value_get", secret.value_get);
    library->resolve("secret_value_unref", secret.value_unref);
    library->resolve("secret_attributes_build", secret.attributes_build);
    // Looked up through libsecret's handle, which also reaches the libraries it depends on, so
    // GObject needs no opening of its own.
    library->resolve("g_object_unref", secret.object_unref);
    // One check after the last lookup covers them all; a function added to the table has to be
    // resolved above this line.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return secret;
}

}  // namespace

Result<const LibsecretLibrary*> libsecret_library() { return opened_once<open_libsecret>(); }

}  // namespace framework::services
