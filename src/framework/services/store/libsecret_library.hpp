#pragma once
// libsecret, opened when the keyring is first asked rather than linked: linking loads it with
// GIO and its own libraries into each start, while the keyring is asked only for a signed-in
// user's sealed store.
#include <libsecret/secret.h>

#include "framework/result.hpp"

namespace framework::services {

// The libsecret functions the keyring calls, and GObject's release (from the GObject libsecret
// itself loads).
struct LibsecretLibrary {
    decltype(&secret_service_get_sync) service_get_sync;
    decltype(&secret_service_search_sync) service_search_sync;
    decltype(&secret_collection_for_alias_sync) collection_for_alias_sync;
    decltype(&secret_collection_get_locked) collection_get_locked;
    decltype(&secret_item_create_sync) item_create_sync;
    decltype(&secret_item_get_locked) item_get_locked;
    decltype(&secret_item_get_secret) item_get_secret;
    decltype(&secret_value_new) value_new;
    decltype(&secret_value_get) value_get;
    decltype(&secret_value_unref) value_unref;
    decltype(&secret_attributes_build) attributes_build;
    decltype(&g_object_unref) object_unref;
};

// Opens libsecret once and answers its functions; fails with the loader's reason when the
// library or one of its functions is missing. Thread-safe.
Result<const LibsecretLibrary*> libsecret_library();

}  // namespace framework::services
