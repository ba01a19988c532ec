#pragma once
// libcurl, opened on the first transfer rather than linked: the update service is the only
// user of HTTP in the native half and transfers only when the user updates, while linking
// libcurl loads it and its TLS, LDAP and SSH libraries into every start (measured: about
// 4.6 MiB of memory held all day, and their relocation on the way to the first window).
#include <curl/curl.h>

#include "framework/result.hpp"

namespace framework::updater {

// The libcurl functions the transfers call.
struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
    CURLUcode (*url_get)(const CURLU* url, CURLUPart part, char** content, unsigned int flags);
    void (*url_cleanup)(CURLU* url);
    void (*free)(void* pointer);
};

// Opens libcurl once (and runs its global set-up) and answers its functions; fails with the
// loader's reason when the library or one of its functions is missing. Thread-safe.
Result<const CurlLibrary*> curl_library();

}  // namespace framework::updater
