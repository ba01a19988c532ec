#pragma once
// Scriptable foreground window, key injection, accessibility and pauses for unit tests. Each
// records its calls into an optional shared journal ("activate 7", "keys", "sleep 250", ...).
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "call_journal.hpp"
#include "platform/accessibility_reader.hpp"
#include "platform/key_injector.hpp"
#include "platform/sleeper.hpp"
#include "platform/window_focus.hpp"

namespace platform::sim {

class SimWindowFocus : public WindowFocus {
public:
    explicit SimWindowFocus(std::shared_ptr<CallJournal> journal = nullptr) : journal_(std::move(journal)) {}

    void set_foreground(std::optional<FocusedWindow> window);
    void set_executable(uint32_t process_id, std::string path);
    void set_current_process_id(uint32_t process_id);
    void fail_activation(bool fail);
    std::vector<WindowId> activations() const;
    int foreground_queries() const { return foreground_queries_.load(); }

    std::optional<FocusedWindow> foreground_window() override;
    std::optional<std::string> executable_path(uint32_t process_id) override;
    bool activate(WindowId window) override;
    uint32_t current_process_id() override;

private:
    std::shared_ptr<CallJournal> journal_;
    mutable std::mutex mutex_;
    std::optional<FocusedWindow> foreground_;
    std::map<uint32_t, std::string> executables_;
    uint32_t current_process_id_ = 1000;
    bool fail_activation_ = false;
    std::vector<WindowId> activations_;
    std::atomic<int> foreground_queries_{0};
};

class SimKeyInjector : public KeyInjector {
public:
    explicit SimKeyInjector(std::shared_ptr<CallJournal> journal = nullptr) : journal_(std::move(journal)) {}
    // How many of the four events the next chords report as sent.
    void set_events_sent(int count) { events_sent_ = count; }
    int chords_sent() const { return chords_.load(); }
    // Runs as each chord goes out, as the target program's reaction would (set before pasting).
    void on_chord(std::function<void()> reaction) { reaction_ = std::move(reaction); }

    // The next `queries` asks find a modifier other than Control down, as while the user lets go
    // of a chord; later ones find none.
    void hold_other_modifier_for(int queries) { modifier_queries_left_ = queries; }

    int send_paste_chord() override;
    bool other_modifier_down() override;

private:
    std::shared_ptr<CallJournal> journal_;
    std::function<void()> reaction_;
    std::atomic<int> modifier_queries_left_{0};
    std::atomic<int> events_sent_{paste_chord_events};
    std::atomic<int> chords_{0};
};

class SimAccessibilityReader : public AccessibilityReader {
public:
    void set_focused_element(std::optional<FocusedElement> element);
    void set_entry_text(uint32_t process_id, std::string text);
    // The next `reads` queries find no focused element, as while a program shows none for a
    // moment (its window told it lost the focus); later ones find the element set.
    void hide_focus_for_reads(int reads);
    // The read limits the queries were made with, in order.
    std::vector<std::size_t> read_limits() const;

    std::optional<FocusedElement> focused_element(std::size_t read_limit) override;
    std::optional<std::string> first_entry_text(uint32_t process_id) override;

private:
    mutable std::mutex mutex_;
    std::optional<FocusedElement> focused_;
    std::map<uint32_t, std::string> entries_;
    std::vector<std::size_t> read_limits_;
    int hidden_reads_ = 0;
};

// Records every pause; sleeps for real only a given fraction of it (none by default).
class SimSleeper : public Sleeper {
public:
    explicit SimSleeper(std::shared_ptr<CallJournal> journal = nullptr, double real_fraction = 0.0)
        : journal_(std::move(journal)), real_fraction_(real_fraction) {}

    void sleep_for(std::chrono::milliseconds duration) override;

private:
    std::shared_ptr<CallJournal> journal_;
    double real_fraction_;
};

}  // namespace platform::sim
