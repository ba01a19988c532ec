/*
 * Reads text from other programs' windows over AT-SPI. A public call hands its work to ask(),
 * which starts the reader's thread on first use, queues the work on that thread's GLib context and
 * waits a limited time for the answer. The work walks from the desktop through the applications to
 * a window, searches its tree with find_first() and copies out plain strings and flags, so no
 * libatspi object leaves the thread. Failed calls into a program become empty values or defaults
 * instead of exceptions. The library must be open before the thread starts, because atspi() takes
 * it for granted.
 */
#include "atspi_accessibility_reader.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "framework/log.hpp"
#include "platform/linux/atspi_library.hpp"

namespace platform::linux_backend {
namespace {

// One D-Bus call into another program waits at most this long (libatspi's default is far
// longer, and a stopped program would stall every query).
constexpr int call_timeout_ms = 1000;
// Bounds a walk through a large tree; the focused field of a real window is found long before.
constexpr int walk_node_budget = 4000;

// libatspi's functions: everything below runs on the reader's thread, which starts only once
// the library is open.
const AtspiLibrary& atspi() {
    static const AtspiLibrary* const library = atspi_library().value();
    return *library;
}

// A reference to a GObject from libatspi, released at the end of its scope.
template <class T>
class Ref {
public:
    explicit Ref(T* object = nullptr) : object_(object) {}
    ~Ref() {
        if (object_) atspi().object_unref(object_);
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // Swapping leaves the old object in `other`, which releases it when it is destroyed, so
    // neither reference is lost or released twice.
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_;
};

using Accessible = Ref<AtspiAccessible>;

bool has_state(AtspiAccessible* object, AtspiStateType state) {
    Ref<AtspiStateSet> states(atspi().accessible_get_state_set(object));
    // An object whose states cannot be read counts as not having the state.
    return states && atspi().state_set_contains(states.get(), state);
}

// Calls a libatspi function that reports failure through a GError; nothing on failure. A
// value that owns memory must not come through here (it would leak on failure).
template <class Call>
auto checked(Call call) -> std::optional<decltype(call(static_cast<GError**>(nullptr)))> {
    // GLib requires the error to be null before the call; a non-null error afterwards marks the
    // failure, whatever value was returned.
    GError* error = nullptr;
    auto value = call(&error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

int child_count(AtspiAccessible* object) {
    // A failed call and a negative count both become 0, so loops over the children simply do not
    // run.
    return std::max(checked([&](GError** e) { return atspi().accessible_get_child_count(object, e); }).value_or(0), 0);
}

Accessible child_at(AtspiAccessible* object, int index) {
    GError* error = nullptr;
    Accessible child(atspi().accessible_get_child_at_index(object, index, &error));
    if (error) g_error_free(error);
    return child;
}

AtspiRole role_of(AtspiAccessible* object) {
    return checked([&](GError** e) { return atspi().accessible_get_role(object, e); }).value_or(ATSPI_ROLE_INVALID);
}

std::optional<std::string> text_between(AtspiText* text, int start, int end) {
    GError* error = nullptr;
    gchar* read = atspi().text_get_text(text, start, end, &error);
    std::optional<std::string> result;
    // A null text without an error is an empty text; only an error gives no value, so callers can
    // tell an empty field from a failed read.
    if (!error) result = read ? read : "";
    if (error) g_error_free(error);
    g_free(read);
    return result;
}

int character_count(AtspiText* text) {
    return checked([&](GError** e) { return atspi().text_get_character_count(text, e); }).value_or(-1);
}

// Where the selection starts, or the caret when nothing is selected; -1 when unknown.
int selection_start(AtspiText* text) {
    if (checked([&](GError** e) { return atspi().text_get_n_selections(text, e); }).value_or(0) > 0) {
        GError* error = nullptr;
        AtspiRange* range = atspi().text_get_selection(text, 0, &error);
        if (error) g_error_free(error);
        if (range) {
            // The two offsets may come in either order: a selection reported as 9 to 4 starts at
            // 4. A negative start falls through to the caret.
            const int start = std::min(range->start_offset, range->end_offset);
            g_free(range);
            if (start >= 0) return start;
        }
    }
    return checked([&](GError** e) { return atspi().text_get_caret_offset(text, e); }).value_or(-1);
}

// Depth-first, in tree order, through showing objects; children of an object that manages
// its descendants (long lists, tables) are left out, as nothing there takes typed text.
Accessible find_first(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& matches, int& budget) {
    // The budget is shared by reference through the whole recursion, so it limits the objects
    // visited in total, not per branch. With 4000, the 4001st visit returns empty before any call
    // is made for it.
    if (budget-- <= 0) return Accessible();
    // The caller keeps its own reference to root and releases it, so the result needs one more of
    // its own.
    if (matches(root)) return Accessible(static_cast<AtspiAccessible*>(atspi().object_ref(root)));
    if (has_state(root, ATSPI_STATE_MANAGES_DESCENDANTS)) return Accessible();
    const int children = child_count(root);
    for (int i = 0; i < children && budget > 0; ++i) {
        Accessible child = child_at(root, i);
        // A hidden child is skipped with everything below it, which keeps the search out of pages
        // and panels that are not on screen.
        if (!child || !has_state(child.get(), ATSPI_STATE_SHOWING)) continue;
        if (Accessible found = find_first(child.get(), matches, budget)) return found;
    }
    return Accessible();
}

// The window of `application` that is active; with `fallback_to_first`, else its first window.
Accessible active_window(AtspiAccessible* application, bool fallback_to_first) {
    const int windows = child_count(application);
    Accessible first;
    for (int i = 0; i < windows; ++i) {
        Accessible window = child_at(application, i);
        if (!window) continue;
        if (has_state(window.get(), ATSPI_STATE_ACTIVE)) return window;
        // Only the first window is kept as the fallback; the loop goes on, since a later window
        // may be the active one.
        if (!first) first = std::move(window);
    }
    return fallback_to_first ? std::move(first) : Accessible();
}

Accessible find_focused_element() {
    Accessible desktop(atspi().get_desktop(0));
    if (!desktop) return Accessible();
    const int applications = child_count(desktop.get());
    for (int i = 0; i < applications; ++i) {
        Accessible application = child_at(desktop.get(), i);
        if (!application) continue;
        // No fallback here: an application without an active window is passed over, as a focused
        // state inside it would not be where typing goes.
        Accessible window = active_window(application.get(), false);
        if (!window) continue;
        // Each application with an active window gets a full budget, so a large tree in one does
        // not use up the search in the next.
        int budget = walk_node_budget;
        Accessible focused = find_first(
            window.get(), [](AtspiAccessible* object) { return has_state(object, ATSPI_STATE_FOCUSED); }, budget);
        if (focused) return focused;
    }
    return Accessible();
}

std::optional<FocusedElement> read_focused_element(std::size_t read_limit) {
    Accessible focused = find_focused_element();
    if (!focused) return std::nullopt;

    FocusedElement element;
    element.is_password = role_of(focused.get()) == ATSPI_ROLE_PASSWORD_TEXT;
    // Only whether the interface exists matters; the temporary Ref releases it at the end of the
    // statement.
    element.has_editable_text = static_cast<bool>(Ref<AtspiEditableText>(atspi().accessible_get_editable_text_iface(focused.get())));
    Ref<AtspiText> text(atspi().accessible_get_text_iface(focused.get()));
    element.has_text = static_cast<bool>(text);
    // A password field's text is never asked for, so it never leaves its program.
    if (!text || element.is_password || read_limit == 0) return element;

    // libatspi takes offsets as int, so a larger limit is cut to INT32_MAX before the cast. The
    // limit counts characters, not bytes.
    const int limit = static_cast<int>(std::min<std::size_t>(read_limit, INT32_MAX));
    const int start = selection_start(text.get());
    // Without a known position the element is still returned with its flags, but without text.
    if (start < 0) return element;
    const int count = character_count(text.get());
    FocusedText read;
    read.document = count > 0 ? text_between(text.get(), 0, std::min(count, limit)).value_or("") : "";
    // The end is the smallest of selection start, limit and length. With 50 characters and a limit
    // of 20, a start of 30 reads 0 to 20 and a start of 5 reads 0 to 5. An unknown length of -1
    // counts as 0.
    read.before_selection = text_between(text.get(), 0, std::min({start, limit, std::max(count, 0)}));
    element.text = std::move(read);
    return element;
}

bool is_text_entry(AtspiAccessible* object) {
    const AtspiRole role = role_of(object);
    if (role == ATSPI_ROLE_ENTRY) return true;
    // The plain text role also covers text that is only displayed, so it must be editable as well.
    return role == ATSPI_ROLE_TEXT && has_state(object, ATSPI_STATE_EDITABLE);
}

std::optional<std::string> read_first_entry_text(uint32_t process_id) {
    Accessible desktop(atspi().get_desktop(0));
    if (!desktop) return std::nullopt;
    const int applications = child_count(desktop.get());
    for (int i = 0; i < applications; ++i) {
        Accessible application = child_at(desktop.get(), i);
        if (!application) continue;
        const auto owner =
            checked([&](GError** e) { return atspi().accessible_get_process_id(application.get(), e); });
        // An application whose process id could not be read holds no value here, which compares
        // unequal to any id, so it is skipped.
        if (owner != process_id) continue;
        Accessible window = active_window(application.get(), true);
        // From here on the process has been found, so a missing window, entry or text ends the
        // search instead of trying further applications.
        if (!window) return std::nullopt;
        int budget = walk_node_budget;
        Accessible entry = find_first(window.get(), is_text_entry, budget);
        if (!entry) return std::nullopt;
        Ref<AtspiText> text(atspi().accessible_get_text_iface(entry.get()));
        if (!text) return std::nullopt;
        const int count = character_count(text.get());
        if (count < 0) return std::nullopt;
        return text_between(text.get(), 0, count);
    }
    return std::nullopt;
}

}  // namespace

// Owns the reader's thread with its context and loop. The mutex guards the one-time start; the
// work itself is put in order by the context.
struct AtspiAccessibilityReader::Thread {
    std::chrono::milliseconds answer_timeout;
    std::mutex mutex;
    bool started = false;
    bool available = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    explicit Thread(std::chrono::milliseconds timeout) : answer_timeout(timeout) {}

    ~Thread() {
        if (thread.joinable()) {
            // Quitting from inside the loop: a quit that came before the loop ran would be lost.
            if (available) {
                g_main_context_invoke(
                    context,
                    [](gpointer data) -> gboolean {
                        g_main_loop_quit(static_cast<GMainLoop*>(data));
                        return G_SOURCE_REMOVE;
                    },
                    loop);
            }
            // The thread uses the loop and the context until it ends, so both are released only
            // after the join. When initialisation failed, run() returns by itself and needs no
            // quit.
            thread.join();
        }
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
    }

    // Starts the thread on first use; false when the accessibility bus cannot be reached.
    bool ensure_started() {
        // Held through the whole start, so that callers arriving meanwhile wait for its outcome.
        std::lock_guard lock(mutex);
        if (started) return available;
        // Set before the attempt: a failed start is remembered and not tried again.
        started = true;
        if (auto library = atspi_library(); !library) {
            framework::log::warn("platform::accessibility", "other programs' text cannot be read: {}", library.error_text());
            return false;
        }
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        std::promise<bool> ready;
        auto initialised = ready.get_future();
        try {
            thread = std::thread([this, &ready] { run(ready); });
        } catch (const std::system_error&) {
            return false;
        }
        available = initialised.get();
        return available;
    }

    void run(std::promise<bool>& ready) {
        // Makes this context the default for GLib work started on this thread; it must be popped
        // on the same thread.
        g_main_context_push_thread_default(context);
        const int status = atspi().init();
        // atspi_init() answers 0 on success and 1 when it was already initialised; both are
        // usable.
        const bool ok = status == 0 || status == 1;
        if (ok) {
            atspi().set_main_context(context);
            atspi().set_timeout(call_timeout_ms, call_timeout_ms);
        }
        // Frees the waiting ensure_started(). Work queued before the loop runs stays in the
        // context until it does.
        ready.set_value(ok);
        if (ok) {
            g_main_loop_run(loop);
            atspi().exit();
        }
        g_main_context_pop_thread_default(context);
    }

    // Runs `work` on the thread; nothing when it did not answer in time.
    template <class Result>
    std::optional<Result> ask(std::function<Result()> work) {
        if (!ensure_started()) return std::nullopt;
        // std::function needs a copyable target and a packaged_task can only be moved, hence the
        // shared pointer. It also keeps the task alive after a caller has given up.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        auto answer = task->get_future();
        auto* job = new std::function<void()>([task] { (*task)(); });
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        // Giving up does not cancel the work: it still runs and its result is dropped. Three calls
        // that each use up their 1000 ms already outlast a 2500 ms wait.
        if (answer.wait_for(answer_timeout) != std::future_status::ready) return std::nullopt;
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return std::nullopt;  // the loop ended before it ran the work
        }
    }
};

AtspiAccessibilityReader::AtspiAccessibilityReader(std::chrono::milliseconds answer_timeout)
    : thread_(std::make_unique<Thread>(answer_timeout)) {}

// Defined here because unique_ptr needs the complete Thread to delete it.
AtspiAccessibilityReader::~AtspiAccessibilityReader() = default;

std::optional<FocusedElement> AtspiAccessibilityReader::focused_element(std::size_t read_limit) {
    // The limit is captured by value, since the work may run after this call has returned.
    auto answer = thread_->ask<std::optional<FocusedElement>>([read_limit] { return read_focused_element(read_limit); });
    // The outer optional is empty when no answer came, the inner when nothing was focused; callers
    // see both as nothing.
    return answer ? std::move(*answer) : std::nullopt;
}

std::optional<std::string> AtspiAccessibilityReader::first_entry_text(uint32_t process_id) {
    auto answer = thread_->ask<std::optional<std::string>>([process_id] { return read_first_entry_text(process_id); });
    return answer ? std::move(*answer) : std::nullopt;
}

}  // namespace platform::linux_backend
