#include "audio/input_loss.hpp"

#include "audio/mod.hpp"
#include "audio/text.hpp"
#include "framework/log.hpp"
#include "platform/server_wait.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";

using SessionSlot = SharedPart<std::optional<RecordingSession>>;

struct OpenedInput {
    std::unique_ptr<platform::CaptureStream> stream;
    std::string device_name;
};

// What the watch of one recording's streams holds: nothing that keeps the recording or the
// audio state alive, so a watch that fires after either ended finds it gone.
struct InputWatch {
    framework::ApplicationHandle app;
    std::weak_ptr<SessionSlot> session;
    std::shared_ptr<platform::AudioHost> host;
    std::weak_ptr<SharedPart<std::optional<std::string>>> recording;
    // The sound server's time to hand over another input, and the stall limit of that input.
    std::chrono::milliseconds open_limit;
    std::chrono::milliseconds stall_limit;

    InputLostCallback callback(std::string device_name) const {
        return [watch = *this, device_name = std::move(device_name)](const InputLoss& loss) {
            // Not on the capture thread: replacing the stream joins that very thread.
            watch.app.spawn([watch, device_name, loss] { watch.lost(device_name, loss); });
        };
    }

    // The system's default input, opened in the recording's format and playing.
    framework::Result<OpenedInput> open_default_input(const RecordingSession& active) const {
        const platform::ServerWaitDeadline deadline(open_limit);
        auto device = host->default_input_device();
        if (!device) return framework::make_error("No input device available");
        auto name = device->name();
        OpenedInput opened{nullptr, name ? *name : std::string(kUnknownDevice)};
        CaptureParts parts{active.raw_writer,     active.processed_writer,
                           active.voice_processor, active.frames_written,
                           make_level_buffer(level_window_length(active.capture_sample_rate)),
                           active.capture_error};
        auto stream = build_capture_stream(*device, active.capture_format,
                                           level_window_length(active.capture_sample_rate),
                                           pcm_frame_length(active.stream_sample_rate), active.stream_pcm,
                                           std::move(parts), app, StreamWatch{callback(opened.device_name), stall_limit});
        if (!stream) return stream.error();
        if (auto played = (*stream)->play(); !played) {
            stream->reset();
            return framework::make_error("Failed to start stream: " + played.error_text());
        }
        opened.stream = std::move(*stream);
        return opened;
    }

    void lost(const std::string& device_name, const InputLoss& loss) const {
        const std::string& reason = loss.description;
        auto slot = session.lock();
        auto lost_recording = recording.lock();
        if (!slot || !lost_recording) return;
        auto active = slot->lock();
        // Stopped, cancelled or followed by another recording meanwhile: nothing to go on with.
        if (active.poisoned() || !active->has_value() || (*active)->capture_error != lost_recording) return;
        RecordingSession& session_now = **active;
        session_now.stream.reset();  // the stream that ended; joins its capture thread

        framework::Json payload{{"reason", reason}, {"lost_device", device_name}};
        // A stall is the sound server's silence: it would hand over no other input either, and
        // asking it would only keep the user waiting for the word that the recording ended.
        auto fallback = loss.stalled ? framework::Result<OpenedInput>(framework::make_error("the sound server is silent"))
                                     : open_default_input(session_now);
        if (fallback) {
            framework::log::warn(kTarget, "recording input '{}' went away ({}); the recording goes on from '{}'",
                                 escape_control(device_name), reason, escape_control(fallback->device_name));
            payload["used_fallback"] = true;
            payload["selected_device"] = fallback->device_name;
            session_now.stream = std::move(fallback->stream);
        } else {
            framework::log::warn(kTarget,
                                 "recording input '{}' went away ({}) and no other input can take over ({}); the "
                                 "recording ends with what was captured",
                                 escape_control(device_name), reason, fallback.error_text());
            payload["used_fallback"] = false;
            payload["selected_device"] = nullptr;
        }
        app.emit(kRecordingInputLostEvent, payload);
    }
};

}  // namespace

InputLostCallback watch_recording_input(const framework::ApplicationHandle& app, const AudioState& state,
                                        const Shared<std::optional<std::string>>& recording, std::string device_name) {
    const AudioEnvironment& environment = state.environment();
    InputWatch watch{app,      state.session_slot(),           environment.host,
                     recording, environment.start_limit, environment.capture_stall_limit};
    return watch.callback(std::move(device_name));
}

}  // namespace app_lib::audio
