#pragma once
// A scriptable NativeWindows for unit tests: every call is recorded, any operation can be
// made to fail, and an optional journal sees each call as it happens (tests use it to merge
// these calls into the framework's own record of window operations).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/native_window.hpp"

namespace platform::sim {

struct NativeWindowCall {
    std::string operation;  // "set_topmost", "set_tool_window_style", "resize"
    uint64_t window = 0;
    int32_t width = 0;  // resize only
    int32_t height = 0;
};

class SimNativeWindows : public NativeWindows {
public:
    using Journal = std::function<void(const NativeWindowCall&)>;

    explicit SimNativeWindows(Journal journal = {});

    // The next `times` calls of `operation` fail with `reason`.
    void fail(const std::string& operation, std::string reason, int times = 1);
    std::vector<NativeWindowCall> calls() const;
    void clear();

    framework::Result<void> set_topmost(uint64_t window) override;
    framework::Result<void> set_tool_window_style(uint64_t window) override;
    framework::Result<void> resize(uint64_t window, int32_t width, int32_t height) override;

private:
    framework::Result<void> take(NativeWindowCall call);

    Journal journal_;
    mutable std::mutex mutex_;
    std::vector<NativeWindowCall> calls_;
    std::map<std::string, std::vector<std::pair<std::string, int>>> failures_;
};

}  // namespace platform::sim
