/*
 * Loads libcurl at run time, fills a table with the functions the transfers use and runs the
 * library's global set-up. The table is handed out only when all of that succeeded.
 */
#include "curl_library.hpp"

#include "framework/shared_library.hpp"

namespace framework::updater {
namespace {

Result<CurlLibrary> open_curl() {
    // The soname of libcurl 7 and 8: the interface these declarations are written for.
    auto library = SharedLibrary::open("libcurl.so.4", "libcurl");
    if (!library) return library.error();
    CurlLibrary curl{};
    library->resolve("curl_global_init", curl.global_init);
    library->resolve("curl_easy_init", curl.easy_init);
    library->resolve("curl_easy_setopt", curl.easy_setopt);
    library->resolve("curl_easy_perform", curl.easy_perform);
    library->resolve("curl_easy_getinfo", curl.easy_getinfo);
    library->resolve("curl_easy_cleanup", curl.easy_cleanup);
    library->resolve("curl_easy_strerror", curl.easy_strerror);
    library->resolve("curl_url", curl.url);
    library->resolve("curl_url_set", curl.url_set);
    library->resolve("curl_url_get", curl.url_get);
    library->resolve("curl_url_cleanup", curl.url_cleanup);
    library->resolve("curl_free", curl.free);
    // One check covers all the look-ups above. It has to come before the next line, which already
    // calls through one of the resolved pointers.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("libcurl could not be set up");
    return curl;
}

}  // namespace

// The shared result is a pointer to one table, which transfer handles keep so that they can be
// cleaned up through the same library.
Result<const CurlLibrary*> curl_library() { return opened_once<open_curl>(); }

}  // namespace framework::updater
