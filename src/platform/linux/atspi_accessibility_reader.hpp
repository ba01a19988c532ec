#pragma once
// The accessibility reader on AT-SPI. libatspi keeps process-wide state and is not safe
// across threads, so every call runs on one thread of ours with its own GLib main context;
// callers wait for the answer at most a fixed time and get nothing when a program does not
// answer. Keep one instance per process. libatspi attaches its direct connection to each
// application to GLib's default context, whatever context it was given: no other thread may run
// that context (the Qt backend's main loop does not), or it takes the answers this thread waits for.
#include <chrono>
#include <memory>

#include "platform/accessibility_reader.hpp"

namespace platform::linux_backend {

class AtspiAccessibilityReader : public AccessibilityReader {
public:
    explicit AtspiAccessibilityReader(std::chrono::milliseconds answer_timeout = std::chrono::milliseconds(2500));
    ~AtspiAccessibilityReader() override;

    std::optional<FocusedElement> focused_element(std::size_t read_limit) override;
    std::optional<std::string> first_entry_text(uint32_t process_id) override;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace platform::linux_backend
