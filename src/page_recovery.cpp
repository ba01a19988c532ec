#include "page_recovery.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "audio/files.hpp"
#include "audio/leftover_recordings.hpp"
#include "audio/mod.hpp"
#include "context/window_permissions.hpp"
#include "escape_cancel.hpp"
#include "framework/log.hpp"
#include "page_starts.hpp"
#include "recordings_owner.hpp"
#include "small_windows.hpp"
#include "tray.hpp"

namespace app_lib::page_recovery {

ReloadBackoff::ReloadBackoff(Clock clock) : clock_(std::move(clock)) {}

std::chrono::milliseconds ReloadBackoff::wait_after_end() {
    const auto now = clock_();
    const bool settled = !reloaded_at_ || now - *reloaded_at_ >= kSettledAfter;
    if (settled) {
        wait_ = std::chrono::milliseconds(0);
    } else {
        wait_ = wait_.count() == 0 ? kFirstWait : std::min(wait_ * 2, kLongestWait);
    }
    reloaded_at_ = now + wait_;
    return wait_;
}

void run_on_main_thread_after(const framework::ApplicationHandle& app, std::chrono::milliseconds wait,
                              std::function<void()> work) {
    if (wait.count() > 0) {
        // A weak reference: a wait still running when the program ends must not hold it up.
        std::weak_ptr<framework::AppCore> core = app.core();
        try {
            std::thread([core, wait, work]() mutable {
                std::this_thread::sleep_for(wait);
                if (auto alive = core.lock()) framework::ApplicationHandle(alive).post_to_main_thread(std::move(work));
            }).detach();
            return;
        } catch (const std::system_error& failure) {
            // A page loaded early is better than one never loaded again.
            framework::log::warn(kLogTarget, "cannot wait before loading the page again: {}", failure.what());
        }
    }
    // Posted even without a wait: the page's end is still being reported on this stack.
    app.post_to_main_thread(std::move(work));
}

PageRecovery::PageRecovery(ReloadBackoff::Clock clock, Scheduler schedule)
    : clock_(std::move(clock)), schedule_(std::move(schedule)) {}

void PageRecovery::page_gone(const framework::Window& window, const std::string& how) {
    auto app = window.app_handle();
    if (!app) return;
    const std::string& label = window.label();
    std::chrono::milliseconds wait;
    {
        std::lock_guard lock(mutex_);
        wait = backoffs_.try_emplace(label, clock_).first->second.wait_after_end();
    }
    if (wait.count() == 0) {
        framework::log::error(kLogTarget, "The page of the window \"{}\" is gone ({}): loading it again", label, how);
    } else {
        framework::log::error(kLogTarget,
                              "The page of the window \"{}\" is gone ({}) soon after it was loaded again: loading "
                              "it again in {} s",
                              label, how, wait.count() / 1000);
    }

    if (label == context::kMainWindow) {
        // Counted first: a start that finishes from now on sees that its page is gone.
        if (auto ends = app->state<MainPageEnds>()) ends->count_end();
        end_dictation_of_gone_page(*app);
    } else {
        // Its page is reloaded hidden; whoever showed the window shows it again when needed.
        (void)small_windows::hide_unless_hidden(window);
    }
    schedule_(*app, wait, [window] {
        if (auto loaded = window.reload(); !loaded) {
            framework::log::warn(kLogTarget, "cannot load the page of the window \"{}\" again: {}", window.label(),
                                 loaded.error_text());
        }
    });
}

namespace {

// A stopped recording whose text was still on its way (or whose silence was still judged) is
// known only to the page that stopped it: its files would stay until the next start. No page of
// this run knows them any more once the main page is gone; the page that comes back tells the
// user that the dictation was lost.
void remove_files_of_stopped_recordings(const framework::ApplicationHandle& app, audio::AudioState& recording) {
    auto data_dir = app.app_data_dir();
    if (!data_dir) return;
    if (!holds_recordings_folder(app)) {
        framework::log::warn(kLogTarget, "The files of a dictation of the gone page are kept: another instance may own them");
        return;
    }
    // Every recording named from up to this moment: none starts before the page is back.
    const uint64_t started_before_ms = recording.environment().system_millis() + 1;
    if (const auto removed = audio::remove_leftover_recordings(*data_dir / audio::kRecordingsFolder, started_before_ms)) {
        framework::log::warn(kLogTarget, "The files of a dictation of the gone page are removed ({} files)", removed);
    }
}

}  // namespace

void end_dictation_of_gone_page(const framework::ApplicationHandle& app) {
    if (auto recording = app.state<audio::AudioState>()) {
        if (auto active = audio::is_recording_active(*recording); active && *active) {
            framework::log::warn(kLogTarget, "The recording of the gone page is discarded");
        }
        audio::cancel_active_recording(*recording);
        remove_files_of_stopped_recordings(app, *recording);
    }
    escape_cancel::disable_escape_cancel(app);
    small_windows::hide_small_windows(app);
    (void)tray::set_tray_status(app, TrayStatus::Idle);
}

}  // namespace app_lib::page_recovery
