// A window whose page is gone: the dictation of a gone main page is ended, the page is loaded
// again, and a page that keeps ending waits longer each time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "page_recovery.hpp"
#include "page_starts.hpp"
#include "running_app.hpp"
#include "tray.hpp"

using namespace shell_test;
using app_lib::page_recovery::PageRecovery;
using app_lib::page_recovery::ReloadBackoff;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

// The function returned by clock() points back to this object, so the clock must stay in place and
// outlive whatever holds that function. Time moves only when a test changes now.
struct FakeClock {
    steady_clock::time_point now{};
    ReloadBackoff::Clock clock() {
        return [this] { return now; };
    }
};

int reloads(RunningApp& app, const std::string& label) { return app.backend->window(label)->reloads; }

// The records of the page recovery in the program's log file, as "LEVEL message".
std::vector<std::string> page_recovery_lines(const ApplicationHandle& handle) {
    // Matches the target together with the bracket that opens the level after it, so what follows
    // a match begins with the level.
    const std::string target = std::string("[") + app_lib::page_recovery::kLogTarget + "][";
    std::vector<std::string> lines;
    std::ifstream file(*handle.app_log_dir() / "ZARN Voice.log");
    for (std::string line; std::getline(file, line);) {
        const auto at = line.find(target);
        if (at == std::string::npos) continue;
        // For "ERROR] The page" the bracket is found at 5: the first five characters are the
        // level, and the message starts two further on, past the bracket and the space.
        const std::string rest = line.substr(at + target.size());  // "LEVEL] message"
        const auto close = rest.find("] ");
        lines.push_back(rest.substr(0, close) + " " + rest.substr(close + 2));
    }
    return lines;
}

}  // namespace

// The first end waits 0 and the next early one 1 s, doubling from there. The end at 5 s waits 1 s,
// so its reload is due at 6; the end at 7 is early again and waits 2 s. At 74 s doubling 32 would
// give 64, which is cut to 60. The end at 255 comes exactly 60 s after the reload due at 195,
// which already counts as having lasted, so the waits start over.
TEST(ReloadBackoff, WaitsLongerForEachEndSoonAfterAReloadAndNotOnceThePageLasted) {
    struct End {
        int at_s;       // since the first end
        int wait_ms;    // before the page is loaded again
    };
    // Each reload is due at the end plus its wait; an end within 60 s of it doubles the wait.
    const std::vector<End> ends = {
        {0, 0},        {5, 1000},     {7, 2000},     {10, 4000},
        {15, 8000},    {24, 16000},   {41, 32000},   {74, 60000},
        {135, 60000},  // at most a minute
        {255, 0},      // lasted 60 s after the reload due at 195
        {256, 1000},
    };
    FakeClock time;
    // One object goes through all the rows, so each wait depends on the ends before it and the
    // rows cannot be reordered.
    ReloadBackoff backoff(time.clock());
    for (const End& end : ends) {
        time.now = steady_clock::time_point(seconds(end.at_s));
        EXPECT_EQ(backoff.wait_after_end(), milliseconds(end.wait_ms)) << "end at " << end.at_s << " s";
    }
}

TEST(PageRecovery, AGoneMainPageEndsItsDictationAndIsLoadedAgainThenWaitsWhenItEndsAgainSoon) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    auto started = start_sim_recording(app, handle);
    ASSERT_TRUE(started.ok()) << started.error_text();
    // A running recording has two files, which the end of the page must remove.
    ASSERT_EQ(recording_files(handle).size(), 2u);
    // Windows and tray are first put in the state of a running dictation, so that the checks for
    // hidden and idle below have something to undo.
    ASSERT_TRUE(handle.get_window("recording-overlay")->show().ok());
    ASSERT_TRUE(handle.get_window("transcription-notification")->show().ok());
    ASSERT_TRUE(tray::set_tray_status(handle, TrayStatus::Recording).ok());
    // The log may already hold such records, so only those past this count are compared.
    const auto logged_before = page_recovery_lines(handle).size();

    app.backend->simulate_page_gone("main", "was killed, exit code 9");
    app.drain();
    app.drain();  // the reload, posted by the end's handling

    EXPECT_EQ(recording_files(handle), std::vector<std::string>{});
    EXPECT_FALSE(*audio::is_recording_active(*handle.state<audio::AudioState>()));
    for (const char* label : {"recording-overlay", "escape-cancel-notification", "permission-restart-notification",
                              "transcription-notification"}) {
        // The small windows are hidden but keep their pages: only the page that ended is loaded
        // again, and the main window stays visible.
        EXPECT_FALSE(app.backend->window(label)->visible) << label;
        EXPECT_EQ(reloads(app, label), 0) << label;
    }
    EXPECT_EQ(app.backend->tray_tooltip("main"), "ZARN Voice is idle");
    EXPECT_EQ(reloads(app, "main"), 1);
    EXPECT_TRUE(app.backend->window("main")->visible);

    // Again at once: the reload waits now, off the loop.
    app.backend->simulate_page_gone("main", "crashed, exit code 11");
    // Handling the end writes the record at once, so the test need not sit through the second
    // before the reload.
    app.drain();
    const auto logged = page_recovery_lines(handle);
    EXPECT_EQ(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(logged_before), logged.end()),
              (std::vector<std::string>{
                  "ERROR The page of the window \"main\" is gone (was killed, exit code 9): loading it again",
                  "WARN The recording of the gone page is discarded",
                  "ERROR The page of the window \"main\" is gone (crashed, exit code 11) soon after it was loaded again: "
                  "loading it again in 1 s",
              }));
    // The exit code arrives through a future, so get() waits until the application has really
    // ended.
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

// No recording is active any more when the page goes, so there is none to discard. The files left
// by the stopped one must still be found and removed, which is logged with a different line than
// for a running recording.
TEST(PageRecovery, AGoneMainPageLeavesNoFilesOfTheDictationItWasTranscribing) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    ASSERT_TRUE(start_sim_recording(app, handle).ok());
    // Stopped: the page holds its two files while the text is on its way.
    ASSERT_TRUE(audio::stop_recording(*handle.state<audio::AudioState>()).ok());
    ASSERT_EQ(recording_files(handle).size(), 2u);
    const auto logged_before = page_recovery_lines(handle).size();

    app.backend->simulate_page_gone("main", "was killed, exit code 9");
    app.drain();

    EXPECT_EQ(recording_files(handle), std::vector<std::string>{});
    const auto logged = page_recovery_lines(handle);
    EXPECT_EQ(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(logged_before), logged.end()),
              (std::vector<std::string>{
                  "ERROR The page of the window \"main\" is gone (was killed, exit code 9): loading it again",
                  "WARN The files of a dictation of the gone page are removed (2 files)",
              }));
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

// main_page_ends tells how far the ends of the main page have got, and a start carries the value
// from when it was asked for. If the page has ended since, the two no longer agree and the
// recording is given up with an error.
TEST(PageRecovery, AStartThatFinishesAfterItsPageWentAwayDiscardsItsRecordingAndAStartOfThePageBackRecords) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    auto& state = *handle.state<audio::AudioState>();
    ASSERT_TRUE(start_sim_recording(app, handle).ok());
    // Cancelled before the page goes, so a recording or file found later can only come from the
    // late start.
    ASSERT_TRUE(audio::cancel_recording(state).ok());
    const uint64_t asked_at = app_lib::page_recovery::main_page_ends(handle);

    // The start was asked for, then the page went away before the start got to run.
    app.backend->simulate_page_gone("main", "was killed, exit code 9");
    app.drain();
    // Passes the value taken before the end, as a start that was held up would.
    auto late = app_lib::page_recovery::start_recording_for_page(handle, state, true, std::nullopt, asked_at);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error_text(), "The page that asked for this recording is gone");
    EXPECT_FALSE(*audio::is_recording_active(state));
    EXPECT_EQ(recording_files(handle), std::vector<std::string>{});
    const auto logged = page_recovery_lines(handle);
    EXPECT_EQ(logged.back(), "WARN The recording started for a page that is gone is discarded");

    // The page that came back asks after that end: its recording runs.
    auto again = app_lib::page_recovery::start_recording_for_page(handle, state, true, std::nullopt,
                                                                  app_lib::page_recovery::main_page_ends(handle));
    ASSERT_TRUE(again.ok()) << again.error_text();
    EXPECT_TRUE(*audio::is_recording_active(state));
    ASSERT_TRUE(audio::cancel_recording(state).ok());
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

// The counterpart for a small window: its page is loaded again and the window hidden, but the
// recording, its two files and the tray status belong to the main page's dictation and stay as
// they are.
TEST(PageRecovery, AGoneSmallPageIsHiddenAndLoadedAgainWhileTheDictationGoesOn) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    ASSERT_TRUE(start_sim_recording(app, handle).ok());
    ASSERT_TRUE(handle.get_window("recording-overlay")->show().ok());
    ASSERT_TRUE(tray::set_tray_status(handle, TrayStatus::Recording).ok());

    app.backend->simulate_page_gone("recording-overlay", "crashed, exit code 11");
    // The first drain handles the end and the second runs the reload that it posted.
    app.drain();
    app.drain();

    EXPECT_FALSE(app.backend->window("recording-overlay")->visible);
    EXPECT_EQ(reloads(app, "recording-overlay"), 1);
    EXPECT_EQ(reloads(app, "main"), 0);
    EXPECT_TRUE(*audio::is_recording_active(*handle.state<audio::AudioState>()));
    EXPECT_EQ(recording_files(handle).size(), 2u);
    EXPECT_EQ(app.backend->tray_tooltip("main"), "ZARN Voice is recording");
    // As the quit does: a recording left running would keep this application alive.
    ASSERT_TRUE(audio::cancel_recording(*handle.state<audio::AudioState>()).ok());
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}

// Uses a PageRecovery of its own with a fake clock and a scheduler that only stores the work, so
// waits can be read without waiting and the test picks when a reload runs.
TEST(PageRecovery, EachWindowWaitsByItsOwnEndsAndTheReloadRunsWhenItsWaitIsOver) {
    RunningApp app;
    app.start();
    ApplicationHandle handle = app.handle();
    FakeClock time;
    struct Scheduled {
        milliseconds wait;
        std::function<void()> work;
    };
    std::vector<Scheduled> scheduled;
    PageRecovery recovery(time.clock(), [&](const ApplicationHandle&, milliseconds wait, std::function<void()> work) {
        scheduled.push_back({wait, std::move(work)});
    });
    auto overlay = *handle.get_window("recording-overlay");
    auto notice = *handle.get_window("transcription-notification");

    // The overlay ends at 0 s and again at 2 s, so its second wait is 1 s. The notice also ends at
    // 2 s, but for the first time, and waits 0: a count shared by the windows would have made it
    // wait longer.
    ASSERT_TRUE(handle.run_on_main_thread([&] {
        recovery.page_gone(overlay, "crashed");
        time.now += seconds(2);
        recovery.page_gone(overlay, "crashed");
        recovery.page_gone(notice, "crashed");
    }).ok());
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[0].wait, milliseconds(0));
    EXPECT_EQ(scheduled[1].wait, milliseconds(1000));
    EXPECT_EQ(scheduled[2].wait, milliseconds(0));
    // Even a wait of 0 goes through the scheduler, so nothing has been loaded yet.
    EXPECT_EQ(reloads(app, "recording-overlay"), 0);
    // Only the second stored work is run, on the main thread, and it accounts for the one reload.
    ASSERT_TRUE(handle.run_on_main_thread(scheduled[1].work).ok());
    EXPECT_EQ(reloads(app, "recording-overlay"), 1);
    handle.exit(0);
    EXPECT_EQ(app.exit_code.get(), 0);
}
