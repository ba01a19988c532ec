/*
 * Stands in for the desktop with values a test sets beforehand and counts or lists of what was
 * asked. Window focus and accessibility guard their state with a mutex each, while the key
 * injector uses atomics. Actions such as activating, sending keys and sleeping are journaled
 * before they take effect; plain queries are not.
 */
#include "sim_desktop.hpp"

#include <thread>

namespace platform::sim {
namespace {

// Called before the caller's own lock is taken; the journal does its own locking.
void note(const std::shared_ptr<CallJournal>& journal, std::string entry) {
    if (journal) journal->record(std::move(entry));
}

}  // namespace

void SimWindowFocus::set_foreground(std::optional<FocusedWindow> window) {
    std::lock_guard lock(mutex_);
    foreground_ = window;
}

void SimWindowFocus::set_executable(uint32_t process_id, std::string path) {
    std::lock_guard lock(mutex_);
    executables_[process_id] = std::move(path);
}

void SimWindowFocus::set_current_process_id(uint32_t process_id) {
    std::lock_guard lock(mutex_);
    current_process_id_ = process_id;
}

void SimWindowFocus::fail_activation(bool fail) {
    std::lock_guard lock(mutex_);
    fail_activation_ = fail;
}

std::vector<WindowId> SimWindowFocus::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

std::optional<FocusedWindow> SimWindowFocus::foreground_window() {
    // Atomic and outside the lock, so foreground_queries() can read it without locking. Queries
    // that find no window count too.
    ++foreground_queries_;
    std::lock_guard lock(mutex_);
    return foreground_;
}

std::optional<std::string> SimWindowFocus::executable_path(uint32_t process_id) {
    std::lock_guard lock(mutex_);
    const auto found = executables_.find(process_id);
    if (found == executables_.end()) return std::nullopt;
    return found->second;
}

// Failed attempts are listed as well. The foreground window does not change by itself: a test that
// expects the switch must call set_foreground().
bool SimWindowFocus::activate(WindowId window) {
    note(journal_, "activate " + std::to_string(window));
    std::lock_guard lock(mutex_);
    activations_.push_back(window);
    return !fail_activation_;
}

uint32_t SimWindowFocus::current_process_id() {
    std::lock_guard lock(mutex_);
    return current_process_id_;
}

int SimKeyInjector::send_paste_chord() {
    note(journal_, "keys");
    ++chords_;
    // Runs after the chord is journaled and counted, with no lock held, so the reaction may change
    // the other simulated parts. The sent count is read afterwards, so a reaction that changes it
    // affects this very chord.
    if (reaction_) reaction_();
    return events_sent_.load();
}

// Each positive answer uses up one of the set queries: after hold_other_modifier_for(2) the
// answers are true, true, then false.
bool SimKeyInjector::other_modifier_down() {
    if (modifier_queries_left_.load() <= 0) return false;
    --modifier_queries_left_;
    return true;
}

void SimAccessibilityReader::set_focused_element(std::optional<FocusedElement> element) {
    std::lock_guard lock(mutex_);
    focused_ = std::move(element);
}

void SimAccessibilityReader::set_entry_text(uint32_t process_id, std::string text) {
    std::lock_guard lock(mutex_);
    entries_[process_id] = std::move(text);
}

void SimAccessibilityReader::hide_focus_for_reads(int reads) {
    std::lock_guard lock(mutex_);
    hidden_reads_ = reads;
}

std::vector<std::size_t> SimAccessibilityReader::read_limits() const {
    std::lock_guard lock(mutex_);
    return read_limits_;
}

std::optional<FocusedElement> SimAccessibilityReader::focused_element(std::size_t read_limit) {
    std::lock_guard lock(mutex_);
    // Recorded first, so queries that find the focus hidden or absent are listed too.
    read_limits_.push_back(read_limit);
    if (hidden_reads_ > 0) {
        --hidden_reads_;
        return std::nullopt;
    }
    if (!focused_) return std::nullopt;
    // A query that reads no text gets the element's kind only.
    FocusedElement element;
    element.has_text = focused_->has_text;
    element.has_editable_text = focused_->has_editable_text;
    element.is_password = focused_->is_password;
    // The limit only decides whether text is given: above zero, the whole stored text is returned,
    // not a part cut to the limit.
    if (read_limit > 0) element.text = focused_->text;
    return element;
}

// Independent of the focused element: hidden reads neither affect it nor are used up by it.
std::optional<std::string> SimAccessibilityReader::first_entry_text(uint32_t process_id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(process_id);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

void SimSleeper::sleep_for(std::chrono::milliseconds duration) {
    // Journals the full duration asked for, whatever part of it is really slept.
    note(journal_, "sleep " + std::to_string(duration.count()));
    if (real_fraction_ > 0) {
        // Computed in floating point to keep parts of a millisecond: with a fraction of 0.1, 250
        // ms becomes 25 ms and 5 ms becomes 0.5 ms rather than nothing.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(duration.count() * real_fraction_));
    }
}

}  // namespace platform::sim
