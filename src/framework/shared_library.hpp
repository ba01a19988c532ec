#pragma once
// A library opened when its first user needs it rather than linked: what is linked is loaded,
// relocated and held in memory on every start, while some libraries serve only a moment of the
// program's day (an update's transfer, a signed-in user's keyring).
#include <mutex>
#include <string>
#include <type_traits>

#include "framework/result.hpp"

namespace framework {

class SharedLibrary {
public:
    // Opens `soname` for the process's life (its functions stay in use); fails with
    // "<name> could not be loaded: <the loader's reason>".
    static Result<SharedLibrary> open(const char* soname, std::string name);

    // Looks `symbol` up into `function`; the first symbol not found is remembered.
    template <typename Function>
    void resolve(const char* symbol, Function& function) {
        function = reinterpret_cast<Function>(lookup(symbol));
    }

    // Fails with "<name> has no function <symbol>" when a lookup found nothing.
    Result<void> all_resolved() const;

private:
    SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* lookup(const char* symbol);

    void* handle_;
    std::string name_;
    std::string missing_;
};

// The functions `Open` resolves, opened by the first caller and answered to every later one
// (the failure too: a library that is missing stays missing). Thread-safe.
template <auto Open, typename Functions = std::remove_cvref_t<decltype(Open().value())>>
Result<const Functions*> opened_once() {
    static std::once_flag once;
    static Result<Functions> opened = make_error("not opened");
    std::call_once(once, [] { opened = Open(); });
    if (!opened) return opened.error();
    return &*opened;
}

}  // namespace framework
