/*
 * Finds and stores named secrets in the Secret Service, calling libsecret through a table of
 * functions loaded at run time. Both find and keep first fetch that table, then connect to the
 * service, and give up with an error if either step fails. Items are matched by a schema named
 * after the application and a single "name" attribute. Lock states are checked before a secret is
 * read or stored, so that no call waits on an unlock prompt. What the library hands out is held by
 * owners that release it on every return path.
 */
#include "libsecret_keyring.hpp"

#include "libsecret_library.hpp"

namespace framework::services {

namespace {

// Released by the library's own `g_object_unref` (GObject is loaded with libsecret, not linked).
template <class T>
using GObjectPtr = std::unique_ptr<T, decltype(&g_object_unref)>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

using Value = std::unique_ptr<SecretValue, decltype(&secret_value_unref)>;

struct ItemListFree {
    // Carried as a value because the release function is known only once the library is loaded.
    GDestroyNotify unref_item;
    void operator()(GList* items) const { g_list_free_full(items, unref_item); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Takes the error of a failed call and answers its message.
Error take_error(GError* error, const std::string& what) {
    // error may be null, when a call gave neither a result nor a reason; the message is then what
    // alone. The text is copied before the error that owns it is freed.
    std::string message = what + (error ? std::string(": ") + error->message : std::string());
    if (error) g_error_free(error);
    return make_error(message);
}

class LibsecretKeyring : public SecretKeyring {
public:
    // The schema lists its attributes up to the entry with a null name. It borrows the name's
    // characters from schema_name_, so that member has to be initialised first.
    explicit LibsecretKeyring(std::string application_identifier)
        : schema_name_(std::move(application_identifier)),
          schema_{schema_name_.c_str(),
                  SECRET_SCHEMA_NONE,
                  {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                  0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr} {}

    Result<std::optional<std::string>> find(const std::string& name) override {
        auto secret = libsecret_library();
        if (!secret) return secret.error();
        const LibsecretLibrary& library = **secret;
        auto service = connect(library);
        if (!service) return service.error();
        GError* error = nullptr;
        // Without SECRET_SEARCH_UNLOCK: a locked keyring would raise an unlock prompt.
        ItemList items(library.service_search_sync(service->get(), &schema_, attributes(library, name).get(),
                                                   SECRET_SEARCH_LOAD_SECRETS, nullptr, &error),
                       ItemListFree{library.object_unref});
        if (error) return take_error(error, "the Secret Service search failed");
        // An empty GList is a null pointer, so no match ends here as a success without a value.
        if (!items) return std::optional<std::string>();
        // Without SECRET_SEARCH_ALL the search answers at most one item, so the head of the list
        // is the whole result. The list keeps owning it; item must not be released separately.
        auto* item = static_cast<SecretItem*>(items->data);
        // The search also reports items in locked keyrings, whose secrets were not loaded. An
        // error here keeps "locked" apart from "nothing stored", which a caller could take as
        // leave to store a new secret.
        if (library.item_get_locked(item)) return make_error("the keyring that holds the secret is locked");
        Value value(library.item_get_secret(item), library.value_unref);
        if (!value) return make_error("the Secret Service did not hand out the secret");
        gsize length = 0;
        const gchar* bytes = library.value_get(value.get(), &length);
        // The bytes belong to value, so they are copied out before it is released. The explicit
        // length keeps any NUL inside the secret.
        return std::optional<std::string>(std::string(bytes, length));
    }

    Result<void> keep(const std::string& name, const std::string& label, const std::string& secret_text) override {
        auto secret = libsecret_library();
        if (!secret) return secret.error();
        const LibsecretLibrary& library = **secret;
        auto service = connect(library);
        if (!service) return service.error();
        GError* error = nullptr;
        GObjectPtr<SecretCollection> keyring(library.collection_for_alias_sync(
            service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error),
            library.object_unref);
        if (error) return take_error(error, "the Secret Service has no usable default keyring");
        // The lookup can succeed without finding a collection: no error is set, yet the pointer is
        // null.
        if (!keyring) return make_error("the Secret Service has no default keyring");
        // Storing into a locked keyring would raise an unlock prompt.
        if (library.collection_get_locked(keyring.get())) return make_error("the default keyring is locked");
        // The size is passed explicitly, as a length of -1 would make libsecret read up to a NUL.
        // The value holds its own copy of the bytes.
        Value value(library.value_new(secret_text.data(), static_cast<gssize>(secret_text.size()), "text/plain"),
                    library.value_unref);
        // SECRET_ITEM_CREATE_REPLACE overwrites the item with the same attributes; without it,
        // each call would add another item under the same name. The label is not part of the
        // match, so a new label still replaces the old item.
        GObjectPtr<SecretItem> item(library.item_create_sync(keyring.get(), &schema_, attributes(library, name).get(),
                                                             label.c_str(), value.get(), SECRET_ITEM_CREATE_REPLACE,
                                                             nullptr, &error),
                                 library.object_unref);
        if (error) return take_error(error, "the Secret Service refused to store the secret");
        return {};
    }

private:
    static Result<GObjectPtr<SecretService>> connect(const LibsecretLibrary& library) {
        GError* error = nullptr;
        // Opening the session here lets the later calls transfer secrets over it.
        GObjectPtr<SecretService> service(library.service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error),
                                          library.object_unref);
        if (error || !service) return take_error(error, "no Secret Service answers on the session bus");
        return service;
    }

    Attributes attributes(const LibsecretLibrary& library, const std::string& name) const {
        // The null ends the variable argument list of name and value pairs; the values are checked
        // against the schema.
        return Attributes(library.attributes_build(&schema_, "name", name.c_str(), nullptr));
    }

    // Must stay declared before schema_, which points into this string. Copying or moving the
    // object would leave the copied schema pointing at the old object's string.
    std::string schema_name_;
    SecretSchema schema_;
};

}  // namespace

std::shared_ptr<SecretKeyring> make_libsecret_keyring(const std::string& application_identifier) {
    // Built in place by make_shared, so the schema's pointer into the object stays valid. The
    // service is not contacted until find or keep is called.
    return std::make_shared<LibsecretKeyring>(application_identifier);
}

}  // namespace framework::services
