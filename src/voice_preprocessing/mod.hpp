#pragma once
// Optional voice preprocessing: the adaptive digital gain controller of the WebRTC audio
// processing module on 10 ms mono frames, switched on per recording by an environment variable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace app_lib::voice_preprocessing {

inline constexpr const char* kSwitchVariable = "ZARN_ENABLE_VOICE_PREPROCESSING";

struct PreprocessingConfig {
    float agc_headroom_db = 5.0f;
    float agc_max_gain_db = 18.0f;
    float agc_initial_gain_db = 6.0f;
    float agc_max_gain_change_db_per_s = 6.0f;
    float agc_max_output_noise_dbfs = -50.0f;
    bool high_pass_filter = false;
    bool gain_controller = true;
    bool noise_suppression = false;
};

// On for "1", "on", "yes" and "true" after trimming Unicode white space, ASCII case ignored;
// anything else, an unset variable or text that is not UTF-8, is off.
std::optional<PreprocessingConfig> parse_preprocessing_switch(const char* value);
std::optional<PreprocessingConfig> read_preprocessing_switch();

struct PreprocessingError {
    enum class Kind { UnsupportedRate, FrameSizeMismatch, ProcessingFailed };
    Kind kind = Kind::ProcessingFailed;
    uint32_t rate = 0;
    std::size_t expected = 0, input = 0, output = 0;
    std::string message;
};
std::string format_preprocessing_error(const PreprocessingError& error);

// One processor instance working on frames of rate / 100 samples, one channel in and out.
class AudioProcessor {
public:
    virtual ~AudioProcessor() = default;
    // Processes one frame; answers the library's description of a failure.
    virtual std::optional<std::string> process(const float* input, float* output, std::size_t frames) = 0;
};

using AudioProcessorFactory =
    std::function<framework::Result<std::unique_ptr<AudioProcessor>>(uint32_t rate, const PreprocessingConfig&)>;

// The WebRTC audio processing module configured from `config`.
framework::Result<std::unique_ptr<AudioProcessor>> create_webrtc_audio_processor(uint32_t rate,
                                                                                 const PreprocessingConfig& config);

// The rates the processor accepts: 8000..96000 Hz in steps of 100.
std::optional<PreprocessingError> check_processing_rate(uint32_t rate);

}  // namespace app_lib::voice_preprocessing
