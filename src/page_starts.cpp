#include "page_starts.hpp"

#include "framework/log.hpp"
#include "page_recovery.hpp"

namespace app_lib::page_recovery {

uint64_t main_page_ends(const framework::ApplicationHandle& app) {
    auto ends = app.state<MainPageEnds>();
    return ends ? ends->count() : 0;
}

framework::Result<audio::StartResult> start_recording_for_page(const framework::ApplicationHandle& app,
                                                               audio::AudioState& state, bool stream_pcm,
                                                               const std::optional<std::string>& device_name,
                                                               uint64_t page_ends_at_ask) {
    auto started = audio::start_recording(app, state, stream_pcm, device_name);
    // Read after the start: an end counted after this read ends the recording itself, as the
    // page's end is handled after it is counted.
    if (started && main_page_ends(app) != page_ends_at_ask) {
        framework::log::warn(kLogTarget, "The recording started for a page that is gone is discarded");
        audio::cancel_active_recording(state);
        return framework::make_error("The page that asked for this recording is gone");
    }
    return started;
}

}  // namespace app_lib::page_recovery
