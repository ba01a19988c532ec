#pragma once
// Conversion of the capture rate to 16 kHz in fixed chunks with the WebRTC push sinc
// resampler; rates whose chunks would be too long stay as they are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace app_lib::audio {

enum class ResamplerKind {
    None,      // no conversion: the capture rate goes on
    Pass,      // already 16 kHz
    PushSinc,  // chunks of in_chunk samples become out_chunk samples at 16 kHz
};

struct ResamplerPlan {
    ResamplerKind kind = ResamplerKind::None;
    std::size_t in_chunk = 0;
    std::size_t out_chunk = 0;
    uint32_t target_rate = 0;
};

inline constexpr uint32_t kStreamRate = 16000;
inline constexpr std::size_t kMaxOutChunk = 975;

// The 16 kHz rule: chunks of the smallest whole number of 16 kHz output samples of at least
// 160 that a whole number of input samples gives; more than 975 output samples means none.
ResamplerPlan plan_input_resampler(uint32_t capture_rate);
uint32_t target_rate(uint32_t capture_rate);

// A push resampler: exactly in_chunk samples in, exactly out_chunk samples out.
class PushResampler {
public:
    virtual ~PushResampler() = default;
    virtual std::size_t resample(const float* input, std::size_t count, float* output, std::size_t capacity) = 0;
};
std::unique_ptr<PushResampler> create_push_sinc_resampler(std::size_t in_chunk, std::size_t out_chunk);

class InputResampler {
public:
    explicit InputResampler(uint32_t capture_rate);

    const ResamplerPlan& plan() const { return plan_; }
    ResamplerKind kind() const { return plan_.kind; }
    std::size_t pending() const { return pending_.size(); }
    const float* output() const { return output_.data(); }

    // Push-sinc only: adds one sample; when it completes a chunk, resamples it into output()
    // and answers the number of samples produced, else 0.
    std::size_t push(float sample);
    // Push-sinc only: pads what is pending with zeros, resamples, and answers how many of the
    // output samples carry real input (the filter's delay included).
    std::size_t flush();
    // Output samples of 16 kHz by which the filter lags its input.
    std::size_t delay() const;

private:
    ResamplerPlan plan_;
    uint32_t input_rate_;
    std::unique_ptr<PushResampler> resampler_;
    std::vector<float> pending_;
    std::vector<float> output_;
};

}  // namespace app_lib::audio
