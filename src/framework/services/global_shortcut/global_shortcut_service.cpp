/*
 * Keeps a set of registered shortcuts in step with the grabs a grabber holds, and passes the
 * grabber's reports to a handler. Registering, unregistering, suspending and resuming run under
 * one mutex that stays locked during the grab and ungrab calls; the report path does not take it.
 * When the grabber cannot start, its reason is kept and answers later registrations.
 */
#include "global_shortcut_service.hpp"

#include "framework/log.hpp"

namespace framework::global_shortcut {

namespace {
constexpr const char* kLogTarget = "framework::global_shortcut";
}

GlobalShortcutService::GlobalShortcutService(std::shared_ptr<ShortcutGrabber> grabber, std::vector<Shortcut> initial,
                                             ShortcutHandler handler)
    : initial_(std::move(initial)), handler_(std::move(handler)), grabber_(std::move(grabber)) {}

Result<ServiceStart> GlobalShortcutService::start(const ApplicationHandle& app) {
    // The grabber lives inside the application core: a weak reference keeps the two from
    // holding each other alive.
    std::weak_ptr<AppCore> core = app.core();
    auto started = grabber_->start([this, core](const Shortcut& shortcut, ShortcutState state, KeyTime time) {
        if (state == ShortcutState::Pressed) held_keys_.pressed();
        else held_keys_.released();
        // Once the core is gone the report still updates held_keys_, but the handler is not
        // called.
        if (auto alive = core.lock()) handler_(ApplicationHandle(alive), shortcut, state, time);
    });
    if (!started) {
        log::warn(kLogTarget, "Global shortcuts are unavailable: {}", started.error_text());
        std::lock_guard lock(mutex_);
        unavailable_ = started.error_text();
        return ServiceStart::Continue;
    }
    for (const Shortcut& shortcut : initial_) {
        // Called without mutex_, because register_shortcut takes that non-recursive lock itself. A
        // shortcut listed twice is registered once and logged the second time.
        auto registered = register_shortcut(shortcut.text());
        if (!registered) {
            log::warn(kLogTarget, "Shortcut {} stays unregistered: {}", shortcut.text(), registered.error_text());
        }
    }
    return ServiceStart::Continue;
}

Result<void> GlobalShortcutService::register_shortcut(const std::string& text) {
    auto shortcut = Shortcut::parse(text);
    if (!shortcut) return shortcut.error();
    std::lock_guard lock(mutex_);
    if (unavailable_) return make_error("Global shortcuts are unavailable: " + *unavailable_);
    // The set holds parsed values, so `shift+ctrl+a` and `Ctrl+Shift+A` are the same entry.
    if (registered_.contains(*shortcut)) {
        return make_error("Shortcut \"" + shortcut->text() + "\" is already registered");
    }
    // While suspended no conflict with another program can show up here; it surfaces in
    // resume_grabs. Otherwise the grab comes before the insert, so a failed one leaves the set
    // unchanged.
    if (!suspended_) {
        auto grabbed = grabber_->grab(*shortcut);
        if (!grabbed) return grabbed.error();
    }
    registered_.insert(*shortcut);
    return {};
}

Result<void> GlobalShortcutService::unregister_shortcut(const std::string& text) {
    auto shortcut = Shortcut::parse(text);
    if (!shortcut) return shortcut.error();
    std::lock_guard lock(mutex_);
    if (!registered_.contains(*shortcut)) return {};
    if (!suspended_) {
        auto released = grabber_->ungrab(*shortcut);
        // The entry stays listed when the ungrab fails, so the caller can try again.
        if (!released) return released.error();
    }
    registered_.erase(*shortcut);
    return {};
}

void GlobalShortcutService::suspend_grabs() {
    std::lock_guard lock(mutex_);
    if (suspended_ || unavailable_) return;
    suspended_ = true;
    for (const Shortcut& shortcut : registered_) {
        auto released = grabber_->ungrab(shortcut);
        // A failed release does not stop the others, and the shortcut stays registered, so
        // resume_grabs grabs it again.
        if (!released) log::warn(kLogTarget, "Shortcut {} could not be released: {}", shortcut.text(), released.error_text());
    }
}

std::vector<std::string> GlobalShortcutService::resume_grabs() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lost;
    // Without a suspension in effect nothing is grabbed anew and the answer is empty.
    if (!suspended_) return lost;
    suspended_ = false;
    for (auto it = registered_.begin(); it != registered_.end();) {
        auto grabbed = grabber_->grab(*it);
        if (grabbed) {
            ++it;
            continue;
        }
        log::warn(kLogTarget, "Shortcut {} stays unregistered: {}", it->text(), grabbed.error_text());
        lost.push_back(it->text());
        // The text is read before this, since erasing destroys the element; erase returns the next
        // one, so the loop must not advance again.
        it = registered_.erase(it);
    }
    return lost;
}

bool GlobalShortcutService::is_registered(const std::string& text) const {
    auto shortcut = Shortcut::parse(text);
    if (!shortcut) return false;
    std::lock_guard lock(mutex_);
    return registered_.contains(*shortcut);
}

}  // namespace framework::global_shortcut
