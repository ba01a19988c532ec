#pragma once
// A recording start runs on the worker pool while the main page that asked for it may go away.
// The page's end is handled on the event-loop thread (the recording it left is ended there), and
// a start still waiting or running then would bring up a recording no page ever stops. The main
// page's ends are counted, the start compares the count at the ask with the count when it is
// done, and a start whose page went away discards its recording.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "audio/mod.hpp"
#include "framework/app_handle.hpp"

namespace app_lib::page_recovery {

// Managed state: how many times the main page has gone.
class MainPageEnds {
public:
    void count_end() { ends_.fetch_add(1); }
    uint64_t count() const { return ends_.load(); }

private:
    std::atomic<uint64_t> ends_{0};
};

// The main page's ends so far (0 without the managed count). Read on the event-loop thread when
// a start is asked for.
uint64_t main_page_ends(const framework::ApplicationHandle& app);

// The start the main page asked for after `page_ends_at_ask` of its ends; it fails, and its
// recording is discarded, when the page has gone since.
framework::Result<audio::StartResult> start_recording_for_page(const framework::ApplicationHandle& app,
                                                               audio::AudioState& state, bool stream_pcm,
                                                               const std::optional<std::string>& device_name,
                                                               uint64_t page_ends_at_ask);

}  // namespace app_lib::page_recovery
