/*
 * Brings captured samples to 16 kHz chunk by chunk. A plan made from the capture rate fixes the
 * chunk sizes; InputResampler gathers single samples until a chunk is full, converts it and leaves
 * the result in a buffer that the next conversion overwrites. At the end, flush converts the
 * incomplete rest.
 */
#include "audio/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common_audio/resampler/push_sinc_resampler.h"

namespace app_lib::audio {

ResamplerPlan plan_input_resampler(uint32_t capture_rate) {
    ResamplerPlan plan;
    if (capture_rate == 0) return plan;
    if (capture_rate == kStreamRate) {
        plan.kind = ResamplerKind::Pass;
        plan.in_chunk = plan.out_chunk = 1;
        plan.target_rate = kStreamRate;
        return plan;
    }
    const uint64_t g = std::gcd(uint64_t{capture_rate}, uint64_t{kStreamRate});
    const uint64_t step = kStreamRate / g;
    // Rounds up to the first multiple of step that reaches 160. For 11250 Hz, g is 250 and step
    // 64, so k is 3: 135 samples in, 192 out, both 12 ms.
    const uint64_t k = (160 + step - 1) / step;
    const uint64_t out_chunk = step * k;
    if (out_chunk > kMaxOutChunk) {
        // Such a rate shares too small a divisor with 16000: 44099 Hz would need chunks of 16000
        // samples.
        plan.target_rate = capture_rate;
        return plan;
    }
    plan.kind = ResamplerKind::PushSinc;
    plan.out_chunk = static_cast<std::size_t>(out_chunk);
    plan.in_chunk = static_cast<std::size_t>(k * (capture_rate / g));
    plan.target_rate = kStreamRate;
    return plan;
}

uint32_t target_rate(uint32_t capture_rate) { return plan_input_resampler(capture_rate).target_rate; }

namespace {

class WebRtcPushSinc : public PushResampler {
public:
    WebRtcPushSinc(std::size_t in_chunk, std::size_t out_chunk) : resampler_(in_chunk, out_chunk) {}
    std::size_t resample(const float* input, std::size_t count, float* output, std::size_t capacity) override {
        return resampler_.Resample(input, count, output, capacity);
    }

private:
    webrtc::PushSincResampler resampler_;
};

}  // namespace

std::unique_ptr<PushResampler> create_push_sinc_resampler(std::size_t in_chunk, std::size_t out_chunk) {
    return std::make_unique<WebRtcPushSinc>(in_chunk, out_chunk);
}

InputResampler::InputResampler(uint32_t capture_rate)
    : plan_(plan_input_resampler(capture_rate)), input_rate_(capture_rate) {
    if (plan_.kind != ResamplerKind::PushSinc) return;
    resampler_ = create_push_sinc_resampler(plan_.in_chunk, plan_.out_chunk);
    pending_.reserve(plan_.in_chunk);
    output_.assign(plan_.out_chunk, 0.0f);
}

std::size_t InputResampler::push(float sample) {
    pending_.push_back(sample);
    if (pending_.size() < plan_.in_chunk) return 0;
    std::size_t produced = resampler_->resample(pending_.data(), plan_.in_chunk, output_.data(), output_.size());
    pending_.clear();
    return std::min(produced, plan_.out_chunk);
}

std::size_t InputResampler::delay() const {
    if (input_rate_ == 0) return 0;
    // Sixteen input samples counted at 16 kHz and rounded up: at 48000 Hz, 5.33 becomes 6.
    return static_cast<std::size_t>(std::ceil(1.0f / static_cast<float>(input_rate_) * 32.0f * 0.5f * 16000.0f));
}

std::size_t InputResampler::flush() {
    const std::size_t pos = pending_.size();
    if (plan_.kind != ResamplerKind::PushSinc || pos == 0) return 0;
    pending_.resize(plan_.in_chunk, 0.0f);
    std::size_t produced = resampler_->resample(pending_.data(), plan_.in_chunk, output_.data(), output_.size());
    pending_.clear();
    // The share of real input, rounded up, plus the delay. With 100 of 480 samples pending and 160
    // out, that is 34 + 6 = 40; a nearly full chunk is capped at 160.
    const std::size_t valid = (pos * plan_.out_chunk + plan_.in_chunk - 1) / plan_.in_chunk + delay();
    return std::min({plan_.out_chunk, produced, valid});
}

}  // namespace app_lib::audio
