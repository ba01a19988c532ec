#pragma once
// The global-shortcut service ("global-shortcut"): registers shortcut texts system-wide and
// calls its handler with (application, shortcut, pressed or released, the key's own time) for
// each report, and knows meanwhile which grabbed keys are down. It registers its initial
// shortcuts when it starts; one that another program already holds is logged and left out, so a
// taken default never stops the application from starting.
// Pages have no commands here: shortcuts change only through the application's own code.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/service.hpp"
#include "held_shortcut_keys.hpp"
#include "shortcut.hpp"
#include "shortcut_grabber.hpp"

namespace framework::global_shortcut {

using ShortcutHandler = std::function<void(const ApplicationHandle&, const Shortcut&, ShortcutState, KeyTime)>;

class GlobalShortcutService : public Service {
public:
    static constexpr const char* kKey = "global-shortcut";

    GlobalShortcutService(std::shared_ptr<ShortcutGrabber> grabber, std::vector<Shortcut> initial,
                          ShortcutHandler handler);

    std::string key() const override { return kKey; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string&, Invocation&) override { return false; }

    // Registering a shortcut that is registered already is an error; unregistering one that is
    // not registered succeeds and does nothing.
    Result<void> register_shortcut(const std::string& text);
    Result<void> unregister_shortcut(const std::string& text);
    bool is_registered(const std::string& text) const;

    // While the grabs are suspended every registration stays listed but no key is grabbed, so
    // each key reaches the focused window as the user typed it (a hotkey being recorded
    // there); registering and unregistering meanwhile change only the list. Resuming grabs the
    // list again; a shortcut another program took meanwhile is left out and its text answered.
    void suspend_grabs();
    std::vector<std::string> resume_grabs();

    // The grabbed keys that are down now; kept up to date before the handler hears of a report.
    const HeldShortcutKeys& held_keys() const { return held_keys_; }

private:
    std::vector<Shortcut> initial_;
    ShortcutHandler handler_;

    mutable std::mutex mutex_;
    std::set<Shortcut> registered_;
    std::optional<std::string> unavailable_;  // why the grabber could not start
    bool suspended_ = false;
    HeldShortcutKeys held_keys_;

    // Declared last so that it goes first: its report thread calls the handler above.
    std::shared_ptr<ShortcutGrabber> grabber_;
};

}  // namespace framework::global_shortcut
