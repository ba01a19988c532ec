/*
 * Runs at most one audio recording at a time and writes it to two WAV files, a raw one at the
 * capture rate and a processed one at the stream rate. A start opens the device, the files and the
 * stream in that order, and stores a session in the state only once the stream plays. Stop and
 * cancel move the session out again, close the stream first and only then touch the files. Session
 * and stream share the writers, the voice processor, the sample counter and the capture error,
 * each behind its own lock. The session's lock is held for the whole of a start, stop, cancel or
 * query, so these follow one another.
 */
#include "audio/mod.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <system_error>

#include "audio/files.hpp"
#include "audio/input_loss.hpp"
#include "audio/text.hpp"
#include "framework/log.hpp"
#include "framework/private_files.hpp"
#include "platform/server_wait.hpp"

namespace app_lib::audio {

namespace {

constexpr const char* kTarget = "app_lib::audio";
// How many later numbers a start tries when a recording file of its number already exists.
constexpr int kNameAttempts = 1000;

uint64_t system_millis_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge number: -1 would become 18446744073709551615.
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// The two files of one recording under construction. Paths and writers are handed out together,
// after both files exist; a failed attempt lets its half-filled object go.
struct RecordingFiles {
    std::filesystem::path processed_path;
    std::filesystem::path raw_path;
    std::unique_ptr<WavWriter> processed;
    std::unique_ptr<WavWriter> raw;
};

// Both files of a recording, named from the start time. Files are created exclusively, so an
// earlier recording with the same number (a clock stepped back) is kept and the next free
// number is taken instead.
framework::Result<RecordingFiles> create_recording_files(const AudioEnvironment& environment,
                                                         const std::filesystem::path& folder, uint64_t number,
                                                         uint32_t stream_rate, uint32_t capture_rate) {
    // Both names of a pair carry the same number, so one taken name of the two skips the number
    // for both. If recording-1000.wav exists, the pair becomes recording-1001.wav and
    // recording-1001-raw.wav, and the names then run one millisecond ahead of the clock.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, ++number) {
        RecordingFiles files;
        files.processed_path = folder / fmt::format("recording-{}.wav", number);
        files.raw_path = folder / fmt::format("recording-{}-raw.wav", number);
        WavCreated processed = environment.create_wav(files.processed_path, stream_rate);
        if (processed.error) {
            // Nothing was created in this round yet, so the next number can be tried without
            // cleaning up.
            if (processed.error->already_exists) continue;
            return framework::make_error("Failed to create processed WAV: " + processed.error->message);
        }
        WavCreated raw = environment.create_wav(files.raw_path, capture_rate);
        if (raw.error) {
            // The processed file was created a moment ago and would stay behind without its
            // partner. Its writer is closed before the file is removed, and a failed removal does
            // not hide the error of the raw file.
            processed.writer->discard();
            std::error_code ignored;
            std::filesystem::remove(files.processed_path, ignored);
            if (raw.error->already_exists) continue;
            return framework::make_error("Failed to create raw WAV: " + raw.error->message);
        }
        files.processed = std::move(processed.writer);
        files.raw = std::move(raw.writer);
        return files;
    }
    return framework::make_error("Failed to create processed WAV: no free recording file name");
}

// Closes both writers without finalizing and deletes both files, ignoring every error.
void discard_recording_files(const Shared<WriterSlot>& raw_writer, const Shared<WriterSlot>& processed_writer,
                             const std::filesystem::path& raw_path, const std::filesystem::path& processed_path) {
    {
        // Each slot is locked on its own and left empty, so whoever still shares it finds no
        // writer. The files are deleted after both writers are closed.
        auto slot = raw_writer->lock();
        if (*slot) (*slot)->discard();
        slot->reset();
    }
    {
        auto slot = processed_writer->lock();
        if (*slot) (*slot)->discard();
        slot->reset();
    }
    std::error_code ignored;
    std::filesystem::remove(raw_path, ignored);
    std::filesystem::remove(processed_path, ignored);
}

std::optional<std::string> take_capture_error(SharedPart<std::optional<std::string>>& slot) {
    auto error = slot.lock();  // a poisoned slot is used all the same
    std::optional<std::string> taken = std::move(*error);
    // Moving from an optional leaves it engaged with a moved-from string, so the reset is what
    // empties the slot.
    error->reset();
    return taken;
}

}  // namespace

AudioState::AudioState(std::shared_ptr<platform::AudioHost> host) : AudioState(AudioEnvironment{std::move(host)}) {}

// Fills in each function the caller left empty. The clock has no default in the struct, so it is
// set here for every environment that brings none. The host gets no substitute: host()
// dereferences it, so the environment must carry one.
AudioState::AudioState(AudioEnvironment environment) : environment_(std::move(environment)) {
    if (!environment_.create_wav) environment_.create_wav = create_wav_file;
    if (!environment_.processor_factory) environment_.processor_factory = voice_preprocessing::create_webrtc_audio_processor;
    if (!environment_.system_millis) environment_.system_millis = system_millis_now;
    if (!environment_.sleep) environment_.sleep = sleep_for;
}

void to_json(framework::Json& json, const StartResult& result) {
    json = framework::Json{{"sample_rate", result.sample_rate},
                           {"requested_device", result.requested_device ? framework::Json(*result.requested_device)
                                                                        : framework::Json(nullptr)},
                           {"selected_device", result.selected_device},
                           {"used_fallback", result.used_fallback}};
}

void to_json(framework::Json& json, const StopResult& result) {
    // Tests for presence, not for the value: sequence 0 is written as 0, and null means that there
    // was none.
    auto optional_u64 = [](const std::optional<uint64_t>& value) {
        return value ? framework::Json(*value) : framework::Json(nullptr);
    };
    json = framework::Json{
        {"file_path", result.file_path},
        {"raw_file_path", result.raw_file_path},
        {"duration_secs", json_f32(result.duration_secs)},
        {"sample_rate", result.sample_rate},
        {"final_pcm_frame", result.final_pcm_frame ? framework::Json(*result.final_pcm_frame) : framework::Json(nullptr)},
        {"final_pcm_frame_sequence", optional_u64(result.final_pcm_frame_sequence)},
        {"last_pcm_sequence", optional_u64(result.last_pcm_sequence)}};
    if (result.files_error) json["files_error"] = *result.files_error;
}

// Compares the samples written with those the wall-clock time should have given. At 48000 Hz over
// 10 s, 480000 are expected; 200000 written give a ratio of about 0.42 and count as a stall. With
// no time passed or a rate of 0 the defaults stay: ratio 1 and no stall.
CaptureAssessment assess_capture(uint64_t frames_written, float wall_secs, uint32_t capture_sample_rate) {
    CaptureAssessment assessment;
    if (wall_secs > 0.0f && capture_sample_rate != 0) {
        const float expected = static_cast<float>(capture_sample_rate) * wall_secs;
        if (!(expected > 0.0f)) {
            assessment.expected = 0;
        } else if (expected >= 18446744073709551615.0f) {
            // The limit as a float is exactly 2^64, which no longer fits the integer; converting
            // such a value would be undefined behaviour, so it is capped.
            assessment.expected = std::numeric_limits<uint64_t>::max();
        } else {
            assessment.expected = static_cast<uint64_t>(expected);
        }
        // Less than one expected sample truncates to 0, as 48000 Hz over 0.00001 s does; a ratio
        // of 1 then avoids the division by zero and reads as no stall.
        assessment.ratio = assessment.expected == 0
                               ? 1.0f
                               : static_cast<float>(frames_written) / static_cast<float>(assessment.expected);
    }
    // Short recordings are exempt however little arrived: 1.5 s without a single sample has ratio
    // 0 but is not stalled, while the same over 2 s is.
    assessment.stalled = wall_secs >= 2.0f && assessment.ratio < 0.5f;
    return assessment;
}

// Every failure on the way returns before the session is stored, so the state stays idle and
// another start can follow. Once the files exist, a failure must also delete them.
framework::Result<StartResult> start_recording(const framework::ApplicationHandle& app, AudioState& state,
                                               bool stream_pcm, const std::optional<std::string>& device_name) {
    // Held until the function returns: two starts cannot both find the state idle, and a stop or
    // cancel sent meanwhile waits and then meets either a complete session or none.
    auto session = state.session().lock();
    if (session.poisoned()) return framework::make_error(kPoisonedLock);
    if (session->has_value()) return framework::make_error("Already recording");
    const AudioEnvironment& environment = state.environment();
    // One limit for everything the start asks the sound server. A step that failed after it
    // passed failed for the server's silence, whatever the step made of it (no default device, a
    // stream not built or not started): the answer says so.
    const platform::ServerWaitDeadline deadline(environment.start_limit);
    auto server_failure = [&](const framework::Error& error) {
        return deadline.passed() ? framework::make_error(start_timed_out_text(environment.start_limit)) : error;
    };

    log_input_device_diagnostics(state.host());
    auto device = resolve_capture_device(state.host(), device_name, environment.sleep);
    if (!device) return server_failure(device.error());
    auto format = get_recording_config(*device->device);
    if (!format) return format.error();
    const uint32_t capture_rate = format->sample_rate;
    // The stream rate follows from the capture rate alone: 48000 Hz is converted to 16000 Hz,
    // while a rate without a suitable chunk size is kept. The raw file takes the capture rate, the
    // processed file the stream rate.
    const uint32_t stream_rate = target_rate(capture_rate);

    auto data_dir = app.app_data_dir();
    if (!data_dir) return data_dir.error();
    const std::filesystem::path folder = *data_dir / kRecordingsFolder;
    // The folder must exist before the files are created in it; a failure here has left no
    // recording file behind.
    if (std::error_code error = framework::create_private_folders(folder)) return framework::make_error(os_error_text(error));
    auto files = create_recording_files(environment, folder, environment.system_millis(), stream_rate, capture_rate);
    if (!files) return files.error();

    // The two lengths are counted at different rates, the level window in captured samples and the
    // PCM frame in converted ones. Voice processor and stream are given the same frame length and
    // must agree on it.
    const std::size_t level_window_len = level_window_length(capture_rate);
    const std::size_t pcm_frame_len = pcm_frame_length(stream_rate);
    CaptureParts parts;
    // Only the writers are moved out of the pair; its paths are still read below for the session.
    parts.processed_writer = make_shared_part<WriterSlot>(std::move(files->processed));
    parts.raw_writer = make_shared_part<WriterSlot>(std::move(files->raw));
    parts.frames_written = make_shared_part<uint64_t>(uint64_t{0});
    parts.level_buffer = make_level_buffer(level_window_len);
    parts.voice_processor = make_shared_part<std::unique_ptr<VoiceProcessor>>(
        VoiceProcessor::create(capture_rate, pcm_frame_len, environment.processor_factory));
    parts.capture_error = make_shared_part<std::optional<std::string>>();

    framework::log::info(kTarget,
                         "start_recording: stream_pcm={} (true = streaming relay mode) device='{}' requested={} "
                         "used_fallback={} capture_sample_rate={} stream_sample_rate={} channels={} sample_format={}",
                         stream_pcm, escape_control(device->device_name),
                         device_name ? "Some(" + debug_quoted(framework::log::supplied_text(*device_name)) + ")"
                                     : std::string("None"),
                         device->used_fallback, capture_rate, stream_rate, format->channels,
                         platform::sample_format_name(format->sample_format));

    RecordingSession recording;
    recording.processed_path = files->processed_path;
    recording.raw_path = files->raw_path;
    // The session takes its own references because the parts themselves are moved into the stream
    // below. Stop, cancel and the failure paths reach the writers through these.
    recording.raw_writer = parts.raw_writer;
    recording.processed_writer = parts.processed_writer;
    recording.voice_processor = parts.voice_processor;
    recording.capture_error = parts.capture_error;
    recording.frames_written = parts.frames_written;
    recording.stream_sample_rate = stream_rate;
    recording.capture_sample_rate = capture_rate;
    recording.stream_pcm = stream_pcm;
    recording.capture_format = *format;

    auto stream = build_capture_stream(
        *device->device, *format, level_window_len, pcm_frame_len, stream_pcm, std::move(parts), app,
        StreamWatch{watch_recording_input(app, state, recording.capture_error, device->device_name),
                    environment.capture_stall_limit});
    if (!stream) {
        // The files were created before the stream, so a stream that could not be built leaves two
        // useless ones to remove.
        discard_recording_files(recording.raw_writer, recording.processed_writer, recording.raw_path,
                                recording.processed_path);
        return server_failure(stream.error());
    }
    if (auto played = (*stream)->play(); !played) {
        // Closes the stream (joining the capture thread): whatever a server that resumes later
        // would send for it has nowhere to go.
        stream->reset();
        // Comes after the stream is closed, so no capture thread is still writing while the
        // writers are closed and the files deleted.
        discard_recording_files(recording.raw_writer, recording.processed_writer, recording.raw_path,
                                recording.processed_path);
        return server_failure(framework::make_error("Failed to start stream: " + played.error_text()));
    }
    recording.stream = std::move(*stream);
    // Taken after the stream has started, so the time spent waiting for the server does not count
    // as recording time and cannot lower the ratio of the stall check. The steady clock ignores
    // changes of the system time.
    recording.started_at = std::chrono::steady_clock::now();
    // The rate reported is that of the processed audio, not of the device: a 48000 Hz input
    // answers 16000.
    StartResult result{stream_rate, device->requested_device, device->device_name, device->used_fallback};
    *session = std::move(recording);
    return result;
}

// Ends the recording in a fixed order: close the stream, flush the voice processor, take the last
// PCM frame, finalize both files, then judge the errors and the amount of audio. The session is
// gone from the state whatever the result, so a failed stop cannot be repeated.
framework::Result<StopResult> stop_recording(AudioState& state) {
    auto session = state.session().lock();
    if (session.poisoned()) return framework::make_error(kPoisonedLock);
    if (!session->has_value()) return framework::make_error("Not recording");
    RecordingSession recording = std::move(**session);
    // The moved-from optional would still count as a running recording; the reset makes the state
    // idle.
    session->reset();

    // Measured before the stream is closed, so the time that closing takes is not counted.
    const auto elapsed = std::chrono::steady_clock::now() - recording.started_at;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    // Whole seconds and the remainder are converted apart and then added: 2.5 s gives 2 +
    // 500000000 / 1e9.
    const float wall = static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;

    recording.stream.reset();  // no callback runs after this

    // Errors are collected instead of returned at once, so that one failing file does not keep the
    // other from being finalized and the last PCM frame is still taken.
    std::vector<std::string> errors;
    bool poisoned = false;
    StopResult result;
    {
        auto raw_slot = recording.raw_writer->lock();
        if (raw_slot.poisoned()) errors.emplace_back("Raw WAV writer lock was poisoned");
        auto processed_slot = recording.processed_writer->lock();
        if (processed_slot.poisoned()) errors.emplace_back("Processed WAV writer lock was poisoned");
        {
            auto voice_slot = recording.voice_processor->lock();
            if (voice_slot.poisoned()) errors.emplace_back("Voice processing state lock was poisoned");
            // Read at this point on purpose: the list can hold only lock errors so far. Failures
            // to flush or finalize come later and do not set the flag, which decides below whether
            // a streamed recording may go on without its files.
            poisoned = !errors.empty();
            VoiceProcessor& voice = **voice_slot;
            if (*processed_slot) {
                // Writes the tail into the processed file, so it must run before that writer is
                // finalized, and before the last PCM frame is taken from the same processor.
                PushOutcome flushed = voice.flush_tail(**processed_slot, recording.stream_pcm);
                if (!flushed.done()) errors.push_back("Failed to flush final preprocessing frame: " + flushed.message);
            }
            if (recording.stream_pcm) {
                // The stream is closed by now, so the rest of the audio travels in the answer of
                // the stop, together with its sequence number.
                if (auto frame = voice.take_pcm_frame(1)) {
                    result.final_pcm_frame = std::move(frame->data);
                    result.final_pcm_frame_sequence = frame->sequence;
                }
                // The counter stands one past the last frame: 3 means that the last was number 2.
                // It is read after the final frame was taken, and 0 means there was no frame and
                // leaves the field empty instead of wrapping round.
                if (voice.pcm_sequence() > 0) result.last_pcm_sequence = voice.pcm_sequence() - 1;
            }
        }
        if (*raw_slot) {
            // Moving the writer out empties the shared slot, and the writer is destroyed at the
            // end of this block, before any file is deleted below.
            std::unique_ptr<WavWriter> writer = std::move(*raw_slot);
            if (auto finalized = writer->finalize(); !finalized) {
                errors.push_back("Failed to finalize raw WAV: " + finalized.error_text());
            }
        }
        if (*processed_slot) {
            std::unique_ptr<WavWriter> writer = std::move(*processed_slot);
            if (auto finalized = writer->finalize(); !finalized) {
                errors.push_back("Failed to finalize processed WAV: " + finalized.error_text());
            }
        }
    }
    // Read after the stream is closed and the files are finalized, so it comes last in the joined
    // text.
    if (auto captured = take_capture_error(*recording.capture_error)) errors.push_back(std::move(*captured));
    if (!errors.empty()) {
        // One error costs both files, so a pair is never kept with only one good half.
        std::error_code ignored;
        std::filesystem::remove(recording.raw_path, ignored);
        std::filesystem::remove(recording.processed_path, ignored);
        std::string joined;
        for (std::size_t i = 0; i < errors.size(); ++i) joined += (i > 0 ? "; " : "") + errors[i];
        // Every other error is a file that could not be written. Streamed, the audio went to the
        // relay all the same: the dictation goes on without its files.
        if (!recording.stream_pcm || poisoned) return framework::make_error(joined);
        framework::log::warn(kTarget, "stop_recording: the recording files could not be kept ({}); the streamed audio "
                                      "still goes to transcription", joined);
        // The function goes on to a successful answer, which still names both paths although the
        // files are deleted; a caller has to look at this field before opening them.
        result.files_error = std::move(joined);
    }

    uint64_t frames = 0;
    {
        auto written = recording.frames_written->lock();
        if (written.poisoned()) return framework::make_error(kPoisonedLock);
        frames = *written;
    }
    // The counter is in samples at the capture rate, so that rate gives the length: 96000 samples
    // at 48000 Hz are 2 s.
    const float duration = static_cast<float>(frames) / static_cast<float>(recording.capture_sample_rate);
    const CaptureAssessment assessment = assess_capture(frames, wall, recording.capture_sample_rate);
    // A stall only changes the log line. The stop still succeeds and returns what was recorded.
    if (assessment.stalled) {
        framework::log::warn(kTarget,
                             "stop_recording: capture STALL \u2014 wrote {} samples ({:.1f}s of audio) but stream ran "
                             "{:.1f}s wall-clock at {}Hz capture (expected ~{}, ratio {:.2f}). The audio input stopped "
                             "delivering buffers in the middle of the recording, likely because the input device was "
                             "switched, the system suspended the application in the background, or another "
                             "application took the microphone.",
                             frames, duration, wall, recording.capture_sample_rate, assessment.expected,
                             assessment.ratio);
    } else {
        framework::log::info(kTarget,
                             "stop_recording: wrote {} samples ({:.1f}s) over {:.1f}s wall-clock at {}Hz capture "
                             "(ratio {:.2f}), streamed at {}Hz",
                             frames, duration, wall, recording.capture_sample_rate, assessment.ratio,
                             recording.stream_sample_rate);
    }
    result.file_path = path_text(recording.processed_path);
    result.raw_file_path = path_text(recording.raw_path);
    result.duration_secs = duration;
    result.sample_rate = recording.stream_sample_rate;
    return result;
}

// Unlike a stop it neither flushes nor finalizes, and both files are deleted.
framework::Result<void> cancel_recording(AudioState& state) {
    auto session = state.session().lock();
    if (session.poisoned()) return framework::make_error(kPoisonedLock);
    // Being idle counts as success, so a cancel may be sent at any time and more than once.
    if (!session->has_value()) return {};
    RecordingSession recording = std::move(**session);
    session->reset();
    // Closed before the files are discarded, so that capture has ended when the writers go.
    recording.stream.reset();
    discard_recording_files(recording.raw_writer, recording.processed_writer, recording.raw_path,
                            recording.processed_path);
    return {};
}

// For callers that have no use for an error: a failure is logged and goes no further.
void cancel_active_recording(AudioState& state) {
    if (auto cancelled = cancel_recording(state); !cancelled) {
        framework::log::warn(kTarget, "could not cancel the active recording: {}", cancelled.error_text());
    }
}

framework::Result<bool> is_recording_active(AudioState& state) {
    // Waits while a start or stop is under way, so the answer describes the state after it and not
    // a half-finished one.
    auto session = state.session().lock();
    if (session.poisoned()) return framework::make_error(kPoisonedLock);
    return session->has_value();
}

framework::Result<std::vector<InputDeviceEntry>> list_input_devices(platform::AudioHost& host) {
    // Its time counts from here, so it is made before the devices are asked for and kept until the
    // list is complete.
    const platform::ServerWaitDeadline deadline(kListLimit);
    return enumerate_input_devices(host);
}

std::string start_timed_out_text(std::chrono::milliseconds limit) {
    return "The sound server did not answer within " + limit_text(limit);
}

}  // namespace app_lib::audio
