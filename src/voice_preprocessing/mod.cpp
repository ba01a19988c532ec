/*
 * Reads an on/off setting, checks sample rates and builds the WebRTC processor that does the work.
 * The setting yields either a default configuration or nothing, and nothing means preprocessing is
 * off. That configuration and a rate go to the factory, which creates the module, initializes it
 * for one mono format and wraps it behind AudioProcessor. Each later call then passes one frame
 * through in that same format. The rate check is a separate step that the factory does not run
 * itself. Failures come back as values: a text from a frame, a Result from the factory, and a
 * struct that the formatter turns into a sentence.
 */
#include "voice_preprocessing/mod.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

#include "audio/text.hpp"
#include "framework/unicode.hpp"
#include "modules/audio_processing/include/audio_processing.h"
#include "rtc_base/logging.h"

namespace app_lib::voice_preprocessing {

// Off and unreadable look the same to the caller: both give an empty optional, with no error text.
// " TRUE " is trimmed to "TRUE", lowered to "true" and gives the default configuration.
std::optional<PreprocessingConfig> parse_preprocessing_switch(const char* value) {
    if (!value) return std::nullopt;
    std::string_view raw(value);
    // Checked before trimming, which works on Unicode white space and so needs decodable text.
    if (!framework::unicode::decode_utf8(raw)) return std::nullopt;
    std::string text = audio::trim_unicode(raw);
    // The longest accepted word, "true", has 4 bytes, so longer text cannot match. The test comes
    // after trimming, so surrounding white space does not count.
    if (text.size() > 4) return std::nullopt;
    for (char& c : text) {
        // In ASCII a lower-case letter lies 32 above its capital; other bytes stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (text == "1" || text == "on" || text == "yes" || text == "true") return PreprocessingConfig{};
    return std::nullopt;
}

// getenv gives null for an unset variable, which the parser takes as off. The environment is read
// again on each call, with no cached answer.
std::optional<PreprocessingConfig> read_preprocessing_switch() {
    return parse_preprocessing_switch(std::getenv(kSwitchVariable));
}

// The kind decides which other fields count: rate for UnsupportedRate, the three sizes for
// FrameSizeMismatch, message for ProcessingFailed.
std::string format_preprocessing_error(const PreprocessingError& error) {
    switch (error.kind) {
        case PreprocessingError::Kind::UnsupportedRate:
            return fmt::format("unsupported preprocessing sample rate: {}", error.rate);
        case PreprocessingError::Kind::FrameSizeMismatch:
            return fmt::format("preprocessing requires {}-sample frames (input={}, output={})", error.expected,
                               error.input, error.output);
        case PreprocessingError::Kind::ProcessingFailed:
            return fmt::format("audio preprocessing failed: {}", error.message);
    }
    return error.message;
}

// The result is an error, so an empty optional means the rate is accepted. Divisibility by 100
// makes a 10 ms frame a whole number of samples: 44100 gives 441, while 22050 would give 220.5 and
// is refused.
std::optional<PreprocessingError> check_processing_rate(uint32_t rate) {
    if (rate < 8000 || rate > 96000 || rate % 100 != 0) {
        PreprocessingError error;
        error.kind = PreprocessingError::Kind::UnsupportedRate;
        error.rate = rate;
        return error;
    }
    return std::nullopt;
}

namespace {

// Callers print the number beside this text, so a code that falls to the default can still be
// identified.
const char* describe_apm_error(int code) {
    switch (code) {
        case webrtc::AudioProcessing::kUnspecifiedError: return "unspecified error";
        case webrtc::AudioProcessing::kCreationFailedError: return "creation failed";
        case webrtc::AudioProcessing::kUnsupportedComponentError: return "unsupported component";
        case webrtc::AudioProcessing::kUnsupportedFunctionError: return "unsupported function";
        case webrtc::AudioProcessing::kNullPointerError: return "null pointer";
        case webrtc::AudioProcessing::kBadParameterError: return "bad parameter";
        case webrtc::AudioProcessing::kBadSampleRateError: return "bad sample rate";
        case webrtc::AudioProcessing::kBadDataLengthError: return "bad data length";
        case webrtc::AudioProcessing::kBadNumberChannelsError: return "bad number of channels";
        case webrtc::AudioProcessing::kFileError: return "file error";
        case webrtc::AudioProcessing::kStreamParameterNotSetError: return "stream parameter not set";
        case webrtc::AudioProcessing::kNotEnabledError: return "not enabled";
        default: return "error";
    }
}

// Holds a reference to the module for its whole life, along with the one format used for input and
// output alike.
class WebRtcAudioProcessor : public AudioProcessor {
public:
    WebRtcAudioProcessor(rtc::scoped_refptr<webrtc::AudioProcessing> apm, uint32_t rate)
        : apm_(std::move(apm)), stream_(static_cast<int>(rate), 1) {}

    // The frame count is not read: the library takes the length from stream_, rate / 100 samples.
    // Both buffers must hold that many floats, 480 at 48000 Hz.
    std::optional<std::string> process(const float* input, float* output, std::size_t) override {
        // The library expects an array of channel pointers, so the single mono channel is wrapped
        // in a one-element array.
        const float* source[1] = {input};
        float* destination[1] = {output};
        int code = apm_->ProcessStream(source, stream_, stream_, destination);
        if (code == webrtc::AudioProcessing::kNoError) return std::nullopt;
        return fmt::format("{} ({})", describe_apm_error(code), code);
    }

private:
    rtc::scoped_refptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig stream_;
};

}  // namespace

framework::Result<std::unique_ptr<AudioProcessor>> create_webrtc_audio_processor(uint32_t rate,
                                                                                 const PreprocessingConfig& config) {
    // The library logs every step to standard error unless told otherwise.
    static std::once_flag quiet;
    // The log level belongs to the whole process, so one call serves all processors, even when
    // several threads create their first one together.
    std::call_once(quiet, [] { rtc::LogMessage::LogToDebug(rtc::LS_NONE); });

    webrtc::AudioProcessing::Config apm;
    // Limits the rate used inside the module; streams may still run faster, up to the 96000 Hz
    // that check_processing_rate admits.
    apm.pipeline.maximum_internal_processing_rate = 48000;
    apm.pipeline.multi_channel_capture = false;
    apm.pipeline.multi_channel_render = false;
    apm.pre_amplifier.enabled = false;
    apm.capture_level_adjustment.enabled = false;
    apm.echo_canceller.enabled = false;
    apm.transient_suppression.enabled = false;
    // With this controller off, gain_controller2 is the only stage that adjusts gain.
    apm.gain_controller1.enabled = false;
    apm.high_pass_filter.enabled = config.high_pass_filter;
    apm.high_pass_filter.apply_in_full_band = true;
    apm.noise_suppression.enabled = config.noise_suppression;
    apm.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kModerate;
    apm.gain_controller2.enabled = config.gain_controller;
    // 0 dB is a factor of 1, which leaves the level to the adaptive part below. With the default
    // configuration the gain starts at 6 dB and may rise by 6 dB a second, so it needs at least 2
    // seconds to reach the 18 dB limit.
    apm.gain_controller2.fixed_digital.gain_db = 0.0f;
    apm.gain_controller2.adaptive_digital.enabled = true;
    apm.gain_controller2.adaptive_digital.headroom_db = config.agc_headroom_db;
    apm.gain_controller2.adaptive_digital.max_gain_db = config.agc_max_gain_db;
    apm.gain_controller2.adaptive_digital.initial_gain_db = config.agc_initial_gain_db;
    apm.gain_controller2.adaptive_digital.max_gain_change_db_per_second = config.agc_max_gain_change_db_per_s;
    apm.gain_controller2.adaptive_digital.max_output_noise_level_dbfs = config.agc_max_output_noise_dbfs;

    rtc::scoped_refptr<webrtc::AudioProcessing> processor = webrtc::AudioProcessingBuilder().SetConfig(apm).Create();
    if (!processor) return framework::make_error("the audio processing module could not be created");
    // These formats must match the one WebRtcAudioProcessor passes with each frame. The reverse
    // streams get it too, because the configuration describes all four.
    webrtc::ProcessingConfig streams;
    streams.input_stream() = webrtc::StreamConfig(static_cast<int>(rate), 1);
    streams.output_stream() = webrtc::StreamConfig(static_cast<int>(rate), 1);
    streams.reverse_input_stream() = webrtc::StreamConfig(static_cast<int>(rate), 1);
    streams.reverse_output_stream() = webrtc::StreamConfig(static_cast<int>(rate), 1);
    // Initializing here reports a refused format to the creator instead of on the first frame.
    if (int code = processor->Initialize(streams); code != webrtc::AudioProcessing::kNoError) {
        return framework::make_error(fmt::format("{} ({})", describe_apm_error(code), code));
    }
    return std::unique_ptr<AudioProcessor>(std::make_unique<WebRtcAudioProcessor>(std::move(processor), rate));
}

}  // namespace app_lib::voice_preprocessing
