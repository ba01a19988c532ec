#pragma once
// Remembers the last foreground window of another process, so that a paste can bring it back
// when one of our own windows came to the front in the meantime.
#include <memory>
#include <mutex>
#include <optional>

#include "desktop_access.hpp"
#include "framework/result.hpp"

namespace app_lib::clipboard {

class ForegroundWindowSlot {
public:
    void store(platform::WindowId window);
    std::optional<platform::WindowId> load() const;

private:
    mutable std::mutex mutex_;
    std::optional<platform::WindowId> window_;
};

// The process-wide slot, created empty on first use and kept until the process ends.
std::shared_ptr<ForegroundWindowSlot> last_external_foreground_window();

// One sample: stores the foreground window when it belongs to another, known process.
void sample_foreground_window(platform::WindowFocus& windows, ForegroundWindowSlot& slot);

// Starts the detached thread that samples every 100 ms for the life of the process. Only the
// first call does anything and only it can fail ("failed to spawn thread: ...").
framework::Result<void> start_foreground_window_watcher(const DesktopAccess& desktop);

}  // namespace app_lib::clipboard
