#include "curl_library.hpp"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace framework::updater {
namespace {

// The soname of libcurl 7 and 8: the interface these declarations are written for.
constexpr char kCurlSoname[] = "libcurl.so.4";

// Looks `name` up into `function`; the first name not found is kept in `missing`.
template <typename Function>
void resolve(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && missing.empty()) missing = name;
}

Result<CurlLibrary> open_curl() {
    // Kept open for the process's life: its functions are used from any transfer.
    void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        return make_error(std::string("libcurl could not be loaded: ") + (reason ? reason : kCurlSoname));
    }
    CurlLibrary curl{};
    std::string missing;
    resolve(library, "curl_global_init", curl.global_init, missing);
    resolve(library, "curl_easy_init", curl.easy_init, missing);
    resolve(library, "curl_easy_setopt", curl.easy_setopt, missing);
    resolve(library, "curl_easy_perform", curl.easy_perform, missing);
    resolve(library, "curl_easy_getinfo", curl.easy_getinfo, missing);
    resolve(library, "curl_easy_cleanup", curl.easy_cleanup, missing);
    resolve(library, "curl_easy_strerror", curl.easy_strerror, missing);
    resolve(library, "curl_url", curl.url, missing);
    resolve(library, "curl_url_set", curl.url_set, missing);
    resolve(library, "curl_url_get", curl.url_get, missing);
    resolve(library, "curl_url_cleanup", curl.url_cleanup, missing);
    resolve(library, "curl_free", curl.free, missing);
    if (!missing.empty()) return make_error("libcurl has no function " + missing);
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("libcurl could not be set up");
    return curl;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
    static std::once_flag once;
    static Result<CurlLibrary> opened = make_error("libcurl was not opened");
    std::call_once(once, [] { opened = open_curl(); });
    if (!opened) return opened.error();
    return &*opened;
}

}  // namespace framework::updater
