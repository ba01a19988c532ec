// Feeds arbitrary command names and payloads to the dispatcher of a headless application
// wired to simulated platform backends. Input: the command name up to the first newline, then
// the payload, taken as JSON when it parses and as raw bytes otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_app.hpp"

namespace {

fuzz_support::FuzzApp& app() {
    static fuzz_support::FuzzApp instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    std::string command = input.substr(0, newline);
    std::string rest = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    framework::Payload payload;
    auto json = framework::Json::parse(rest, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        payload = std::vector<uint8_t>(rest.begin(), rest.end());
    } else {
        payload = std::move(json);
    }
    auto answer = app().runner().invoke("main", command, std::move(payload));
    // Every call is answered exactly once; a call that never answers is a hang for the fuzzer.
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) std::abort();
    answer.get();
    return 0;
}
