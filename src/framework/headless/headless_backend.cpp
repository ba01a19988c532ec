/*
 * Keeps windows, trays, monitors and an event loop in memory instead of using a real window
 * system. Window and tray operations go through record, which logs them and may answer a failure
 * planned with fail; only then is the stored state read or changed. The loop is a queue: post adds
 * work, run_loop runs it one item at a time on its calling thread, and exit_loop ends it. The
 * simulate calls and choose_tray_item post their work too, so the core sees them on the loop
 * thread. mutex_ guards the shared state and is released before queued work or handlers are
 * called.
 */
#include "headless_backend.hpp"

#include "../core.hpp"

namespace framework::headless {

namespace {

// Holds no window state of its own: that is the WindowRecord the backend keeps under the label.
// The backend is held by reference and must outlive the window object.
class HeadlessWindow : public WindowBackend {
public:
    HeadlessWindow(HeadlessBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }

    Result<void> show() override {
        return act("show", nullptr, [](WindowRecord& w) {
            w.visible = true;
            // Showing also gives focus, but only to a focusable window; set_focus does not look at
            // that setting.
            if (w.config.focusable) w.focused = true;
        });
    }
    Result<void> hide() override {
        return act("hide", nullptr, [](WindowRecord& w) {
            w.visible = false;
            w.focused = false;
        });
    }
    Result<void> unminimize() override {
        return act("unminimize", nullptr, [](WindowRecord& w) { w.minimized = false; });
    }
    Result<void> set_focus() override {
        return act("set_focus", nullptr, [](WindowRecord& w) { w.focused = true; });
    }
    Result<bool> is_visible() override {
        auto recorded = backend_.record(label_, "is_visible");
        if (!recorded) return recorded.error();
        return backend_.with_window(label_, [](WindowRecord& w) { return w.visible; });
    }
    // Only the position set last is kept, as each overload clears the other's value.
    Result<void> set_position(PhysicalPosition p) override {
        return act("set_position", Json{{"physical", {p.x, p.y}}}, [p](WindowRecord& w) {
            w.physical_position = p;
            w.logical_position.reset();
        });
    }
    Result<void> set_position(LogicalPosition p) override {
        return act("set_position", Json{{"logical", {p.x, p.y}}}, [p](WindowRecord& w) {
            w.logical_position = p;
            w.physical_position.reset();
        });
    }
    // A logical position is not converted: after set_position with logical {10, 20} this answers
    // {0, 0}.
    Result<PhysicalPosition> outer_position() override {
        auto recorded = backend_.record(label_, "outer_position");
        if (!recorded) return recorded.error();
        return backend_.with_window(label_, [](WindowRecord& w) { return w.physical_position.value_or(PhysicalPosition{}); });
    }
    // Both sizes come from the configured width and height, so they are equal here.
    Result<PhysicalSize> outer_size() override { return size("outer_size"); }
    Result<PhysicalSize> inner_size() override { return size("inner_size"); }
    Result<void> set_size(LogicalSize s) override {
        return act("set_size", Json{s.width, s.height}, [s](WindowRecord& w) {
            w.config.width = s.width;
            w.config.height = s.height;
        });
    }
    Result<double> scale_factor() override {
        auto recorded = backend_.record(label_, "scale_factor");
        if (!recorded) return recorded.error();
        return 1.0;
    }
    Result<void> set_ignore_cursor_events(bool ignore) override {
        return act("set_ignore_cursor_events", ignore, [ignore](WindowRecord& w) { w.ignore_cursor_events = ignore; });
    }
    Result<void> set_always_on_top(bool on_top) override {
        return act("set_always_on_top", on_top, [on_top](WindowRecord& w) { w.always_on_top = on_top; });
    }
    // Derives a number from the label, so the same window gives the same handle throughout a run.
    // The mask keeps the low 24 bits, and two labels may share a value.
    Result<uint64_t> native_handle() override {
        auto recorded = backend_.record(label_, "native_handle");
        if (!recorded) return recorded.error();
        return static_cast<uint64_t>(std::hash<std::string>{}(label_) & 0xffffff);
    }
    Result<void> start_dragging() override { return backend_.record(label_, "start_dragging"); }
    Result<void> eval(const std::string& script) override {
        return act("eval", script, [&script](WindowRecord& w) { w.scripts.push_back(script); });
    }
    Result<void> reload() override {
        return act("reload", nullptr, [](WindowRecord& w) { ++w.reloads; });
    }
    // Skips record, so deliveries do not appear among the operations and cannot be made to fail.
    // The text is parsed back and stored as JSON.
    void deliver_event(const std::string& event, const std::string& payload_json) override {
        backend_.with_window(label_, [&](WindowRecord& w) { w.delivered.emplace_back(event, Json::parse(payload_json)); });
    }

private:
    // Shared by calls that change a window: a planned failure returns before change runs, so the
    // window's state stays as it was, while the attempt is still logged.
    template <class F>
    Result<void> act(const std::string& name, Json detail, F&& change) {
        auto recorded = backend_.record(label_, name, std::move(detail));
        if (!recorded) return recorded;
        backend_.with_window(label_, std::forward<F>(change));
        return {};
    }
    Result<PhysicalSize> size(const std::string& name) {
        auto recorded = backend_.record(label_, name);
        if (!recorded) return recorded.error();
        // The cast drops the fraction: a width of 800.6 is reported as 800.
        return backend_.with_window(label_, [](WindowRecord& w) {
            return PhysicalSize{static_cast<uint32_t>(w.config.width), static_cast<uint32_t>(w.config.height)};
        });
    }

    HeadlessBackend& backend_;
    std::string label_;
};

// Changes the TrayConfig stored in the backend under the id, and only when record reports no
// failure. The backend must outlive it.
class HeadlessTray : public TrayBackend {
public:
    HeadlessTray(HeadlessBackend& backend, std::string id) : backend_(backend), id_(std::move(id)) {}
    Result<void> set_icon(const Image& icon) override {
        auto recorded = backend_.record(id_, "tray_set_icon", Json{icon.width, icon.height});
        if (recorded) backend_.with_tray(id_, [&icon](TrayConfig& tray) { tray.icon = icon; });
        return recorded;
    }
    Result<void> set_tooltip(const std::string& tooltip) override {
        auto recorded = backend_.record(id_, "tray_set_tooltip", tooltip);
        if (recorded) backend_.with_tray(id_, [&tooltip](TrayConfig& tray) { tray.tooltip = tooltip; });
        return recorded;
    }

private:
    HeadlessBackend& backend_;
    std::string id_;
};

}  // namespace

HeadlessBackend::HeadlessBackend() {
    monitors_ = {Monitor{"headless-0", {0, 0}, {1920, 1080}, 1.0}};
    primary_index_ = 0;
    cursor_ = {960, 540};
}

HeadlessBackend::~HeadlessBackend() = default;

// The index may be empty or beyond the list; primary_monitor then answers none.
void HeadlessBackend::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
    primary_index_ = primary_index;
}

void HeadlessBackend::set_cursor(PhysicalPoint point) {
    std::lock_guard lock(mutex_);
    cursor_ = point;
}

// Plans failures for an operation by the name given to record, such as "set_position". An empty
// target matches all targets; several matching plans for one name are used up in the order they
// were added.
void HeadlessBackend::fail(const std::string& operation, std::string message, int times, std::string target) {
    std::lock_guard lock(mutex_);
    failures_[operation].push_back(Failure{std::move(message), times, std::move(target)});
}

// Logs the operation before looking for a failure, so failed attempts are listed too. It takes
// mutex_ itself, so callers must not hold it.
Result<void> HeadlessBackend::record(const std::string& target, const std::string& name, Json detail) {
    std::lock_guard lock(mutex_);
    operations_.push_back(Operation{target, name, std::move(detail)});
    auto it = failures_.find(name);
    if (it == failures_.end()) return {};
    for (auto failure = it->second.begin(); failure != it->second.end(); ++failure) {
        if (!failure->target.empty() && failure->target != target) continue;
        std::string message = failure->message;
        // With times 2 the first call leaves 1, the second reaches 0 and removes the plan, and the
        // third succeeds. A times of 0 still fails once. The message is copied first because erase
        // destroys the failure.
        if (--failure->remaining <= 0) it->second.erase(failure);
        return make_error(std::move(message));
    }
    return {};
}

std::vector<Operation> HeadlessBackend::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

std::vector<Operation> HeadlessBackend::operations_of(const std::string& target) const {
    std::lock_guard lock(mutex_);
    std::vector<Operation> list;
    for (const Operation& op : operations_) {
        if (op.target == target) list.push_back(op);
    }
    return list;
}

std::vector<EmittedEvent> HeadlessBackend::emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
}

std::optional<WindowRecord> HeadlessBackend::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> HeadlessBackend::tray_tooltip(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto tray = trays_.find(id);
    if (tray == trays_.end()) return std::nullopt;
    return tray->second.tooltip;
}

std::optional<Image> HeadlessBackend::tray_icon(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto tray = trays_.find(id);
    if (tray == trays_.end()) return std::nullopt;
    return tray->second.icon;
}

std::optional<TrayConfig> HeadlessBackend::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(id);
    if (found == trays_.end()) return std::nullopt;
    return found->second;
}

// Holds the first code asked for, also when it came from restart, and stays set after the loop
// ends.
std::optional<int> HeadlessBackend::exit_requested() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::vector<std::vector<std::string>> HeadlessBackend::startup_failures() const {
    std::lock_guard lock(mutex_);
    return startup_failures_;
}

void HeadlessBackend::show_startup_failure(const std::string& title, const std::string& summary,
                                           const std::string& detail) {
    std::lock_guard lock(mutex_);
    startup_failures_.push_back({title, summary, detail});
}

int HeadlessBackend::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

// Forgets only operations and emits; windows, trays, planned failures and the exit code stay.
void HeadlessBackend::clear_records() {
    std::lock_guard lock(mutex_);
    operations_.clear();
    emitted_.clear();
}

// Kept as a weak reference because the core owns this backend; posted work locks it and does
// nothing when the core has gone.
void HeadlessBackend::attach(std::shared_ptr<AppCore> core) { core_ = core; }

// Work already queued still runs after an exit request: the loop ends only when a code is set and
// the queue is empty.
int HeadlessBackend::run_loop(std::function<void()> started) {
    {
        std::lock_guard lock(mutex_);
        loop_thread_ = std::this_thread::get_id();
        running_ = true;
        // Goes to the front so that start-up runs before work posted while no loop was running.
        queue_.push_front(std::move(started));
    }
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || exit_code_.has_value(); });
            if (exit_code_ && queue_.empty()) break;
            if (queue_.empty()) continue;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called without the lock, because the work may itself call post, record or exit_loop,
        // which take it.
        work();
    }
    // Declared outside the block so that leftover work is destroyed after the lock is released;
    // destructors of its captures may call back into the backend.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        ended_ = true;
        dropped.swap(queue_);
    }
    return *exit_code_;
}

// Accepts work before the loop starts and keeps it until then; answers false only once the loop
// has ended.
bool HeadlessBackend::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

bool HeadlessBackend::is_loop_thread() const {
    std::lock_guard lock(mutex_);
    // After the loop has ended loop_thread_ still holds the old id, so running_ must be checked
    // too.
    return running_ && std::this_thread::get_id() == loop_thread_;
}

// Logs each request but keeps the first code: 101 followed by 0 ends with 101, so a start-up
// failure's code is not overwritten.
void HeadlessBackend::exit_loop(int code) {
    {
        std::lock_guard lock(mutex_);
        operations_.push_back(Operation{"", "exit", code});
        if (!exit_code_) exit_code_ = code;
    }
    wake_.notify_all();
}

// Starts nothing: it counts the request and ends the loop with code 0 unless a code is already
// set. The lock is released first because exit_loop takes it.
void HeadlessBackend::restart() {
    {
        std::lock_guard lock(mutex_);
        ++restarts_;
        operations_.push_back(Operation{"", "restart", nullptr});
    }
    exit_loop(0);
}

void HeadlessBackend::on_exit_signal(std::function<void(const std::string& signal)> requested) {
    std::lock_guard lock(mutex_);
    exit_signal_handler_ = std::move(requested);
}

// Goes through record first, so a planned failure leaves no window behind.
Result<std::shared_ptr<WindowBackend>> HeadlessBackend::create_window(const WindowConfig& config) {
    auto recorded = record(config.label, "create_window", Json{{"url", config.url}, {"title", config.title}});
    if (!recorded) return recorded.error();
    {
        std::lock_guard lock(mutex_);
        WindowRecord record;
        record.config = config;
        record.visible = config.visible;
        record.always_on_top = config.always_on_top;
        windows_[config.label] = std::move(record);
    }
    return std::shared_ptr<WindowBackend>(std::make_shared<HeadlessWindow>(*this, config.label));
}

Result<std::shared_ptr<TrayBackend>> HeadlessBackend::create_tray(const TrayConfig& config) {
    auto recorded = record(config.id, "create_tray", Json{{"tooltip", config.tooltip}});
    if (!recorded) return recorded.error();
    {
        std::lock_guard lock(mutex_);
        trays_[config.id] = config;
    }
    return std::shared_ptr<TrayBackend>(std::make_shared<HeadlessTray>(*this, config.id));
}

// AppCore::emit calls this before it posts, so events no window listens to are listed as well.
void HeadlessBackend::observe_emit(const std::optional<std::string>& target, const std::string& event, const Json& payload) {
    std::lock_guard lock(mutex_);
    emitted_.push_back(EmittedEvent{target, event, payload});
}

Result<PhysicalPoint> HeadlessBackend::cursor_position() {
    auto recorded = record("", "cursor_position");
    if (!recorded) return recorded.error();
    std::lock_guard lock(mutex_);
    return cursor_;
}

Result<std::vector<Monitor>> HeadlessBackend::monitors() {
    auto recorded = record("", "monitors");
    if (!recorded) return recorded.error();
    std::lock_guard lock(mutex_);
    return monitors_;
}

Result<std::optional<Monitor>> HeadlessBackend::primary_monitor() {
    auto recorded = record("", "primary_monitor");
    if (!recorded) return recorded.error();
    std::lock_guard lock(mutex_);
    if (!primary_index_ || *primary_index_ >= monitors_.size()) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors_[*primary_index_]);
}

// The handler decides first: if it sets close_prevented nothing is removed. Otherwise the record
// is erased here before the core forgets the window and its listeners.
void HeadlessBackend::simulate_close_request(const std::string& label) {
    post([this, label] {
        auto core = core_.lock();
        if (!core) return;
        WindowEvent event{WindowEvent::Kind::CloseRequested};
        core->window_event(label, event);
        if (event.close_prevented) return;
        {
            std::lock_guard lock(mutex_);
            windows_.erase(label);
        }
        core->window_destroyed(label);
    });
}

// Reports a page event without itself touching the window's record or its listeners; any reaction
// is up to the handler.
void HeadlessBackend::post_page_event(const std::string& label, WindowEvent::Kind kind, std::string detail) {
    post([this, label, kind, detail = std::move(detail)] {
        auto core = core_.lock();
        if (!core) return;
        WindowEvent event{kind};
        event.detail = detail;
        core->window_event(label, event);
    });
}

void HeadlessBackend::simulate_page_replaced(const std::string& label) {
    post_page_event(label, WindowEvent::Kind::PageReplaced, {});
}

void HeadlessBackend::choose_tray_item(const std::string& tray_id, const std::string& item_id) {
    post([this, tray_id, item_id] {
        auto core = core_.lock();
        if (!core) return;
        std::function<void(ApplicationHandle, const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            auto tray = trays_.find(tray_id);
            if (tray == trays_.end()) return;
            // Copied out so that the handler runs without the lock and may use trays and windows
            // itself.
            handler = tray->second.on_menu_event;
        }
        if (handler) handler(core->handle(), item_id);
    });
}

void HeadlessBackend::simulate_page_gone(const std::string& label, std::string detail) {
    post_page_event(label, WindowEvent::Kind::PageGone, std::move(detail));
}

void HeadlessBackend::simulate_exit_signal(const std::string& signal) {
    // The handler is read when the work runs, so a signal simulated before the loop starts still
    // reaches the handler that AppCore::run installs.
    post([this, signal] {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            handler = exit_signal_handler_;
        }
        if (handler) handler(signal);
    });
}

}  // namespace framework::headless
