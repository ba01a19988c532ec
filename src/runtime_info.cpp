/*
 * Builds the runtime facts for the web UI and turns them into JSON. The getters fill plain
 * structs, and the to_json() functions set the key names the page reads, so renaming a key changes
 * what the page receives.
 */
#include "runtime_info.hpp"

namespace app_lib::runtime_info {

namespace {

// The platform the updater matches packages against.
constexpr const char* kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
#error "unsupported processor architecture"
#endif

// An unknown value becomes JSON null, which keeps it apart from a known false.
framework::Json or_null(const std::optional<bool>& value) { return value ? framework::Json(*value) : framework::Json(); }

}  // namespace

void to_json(framework::Json& json, const DesktopRuntimeInfo& info) {
    json = framework::Json{{"version", info.version}, {"target", info.target}, {"arch", info.arch}};
}

void to_json(framework::Json& json, const LidMicState& state) {
    json = framework::Json{{"clamshellClosed", or_null(state.clamshell_closed)},
                           {"defaultInputIsBuiltIn", or_null(state.default_input_is_built_in)}};
}

DesktopRuntimeInfo get_desktop_runtime_info() { return DesktopRuntimeInfo{ZARN_VERSION, "linux", kArch}; }

// Both fields stay empty, so the page gets both keys with null.
LidMicState get_lid_mic_state() { return LidMicState{}; }

}  // namespace app_lib::runtime_info
