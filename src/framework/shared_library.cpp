/*
 * Wraps dlopen and dlsym so that a caller can look up a batch of symbols and then check once,
 * through all_resolved(), whether one was absent.
 */
#include "shared_library.hpp"

#include <dlfcn.h>

namespace framework {

Result<SharedLibrary> SharedLibrary::open(const char* soname, std::string name) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Kept in a variable because dlerror() clears its message when read; a second call would
        // give null.
        const char* reason = dlerror();
        return make_error(name + " could not be loaded: " + (reason ? reason : soname));
    }
    return SharedLibrary(handle, std::move(name));
}

void* SharedLibrary::lookup(const char* symbol) {
    void* found = dlsym(handle_, symbol);
    if (!found && missing_.empty()) missing_ = symbol;
    return found;
}

Result<void> SharedLibrary::all_resolved() const {
    if (!missing_.empty()) return make_error(name_ + " has no function " + missing_);
    return {};
}

}  // namespace framework
