/*
 * Times start-up steps against the process's start and holds them in a fixed buffer until debug
 * logging is enabled. mark() takes the time first, then under the mutex either stores the entry or
 * writes out the stored ones, oldest first, followed by its own. The current time and the
 * process's start both count from boot, which is what lets one be subtracted from the other.
 */
#include "startup_trace.hpp"

#include <time.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "log.hpp"

namespace framework::startup_trace {

namespace {

struct Entry {
    std::string step;
    double ms = 0;
};

// Once this many are waiting, further marks are dropped, so the earliest steps are the ones that
// survive.
constexpr std::size_t kKeptBeforeLogging = 48;

// Guards kept and kept_count; the slots below kept_count are those still to be written.
std::mutex trace_mutex;
std::array<Entry, kKeptBeforeLogging> kept;
std::size_t kept_count = 0;

double boot_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's start in the same clock, read once: field 22 of /proc/self/stat, in clock ticks
// since boot. The command name (field 2) may hold spaces, so fields are counted after its ')'.
double process_start_ms() {
    static const double start = [] {
        std::ifstream file("/proc/self/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto name_end = text.rfind(')');
        // Without a readable start the current time stands in, so later times count from this
        // first call.
        if (name_end == std::string::npos) return boot_clock_ms();
        // Skips the ')' and the space after it, so the first word read is field 3, where the loop
        // starts counting.
        std::istringstream fields(text.substr(name_end + 2));
        std::string field;
        unsigned long long ticks = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 22) {
                ticks = std::stoull(field);
                break;
            }
        }
        const long per_second = sysconf(_SC_CLK_TCK);
        if (ticks == 0 || per_second <= 0) return boot_clock_ms();
        // At 100 ticks a second, 250 ticks become 2500 ms.
        return static_cast<double>(ticks) * 1000.0 / static_cast<double>(per_second);
    }();
    return start;
}

void write_line(const Entry& entry) { log::debug(kLogTarget, "{} at {:.1f} ms", entry.step, entry.ms); }

}  // namespace

double ms_since_process_start() { return boot_clock_ms() - process_start_ms(); }

void mark(std::string_view step) {
    // Timed before taking the lock, so waiting for another thread does not add to the step's time.
    Entry entry{std::string(step), ms_since_process_start()};
    std::lock_guard lock(trace_mutex);
    if (!log::enabled(log::Level::Debug)) {
        if (kept_count < kept.size()) kept[kept_count++] = std::move(entry);
        return;
    }
    for (std::size_t i = 0; i < kept_count; ++i) write_line(kept[i]);
    // Emptied so that the next mark does not write the same steps again.
    kept_count = 0;
    write_line(entry);
}

}  // namespace framework::startup_trace
