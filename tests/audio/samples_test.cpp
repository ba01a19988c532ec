#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/samples.hpp"

using app_lib::audio::f32_to_pcm16;
using app_lib::audio::sample_to_f32;

TEST(SampleConversion, ExtremesOfEveryFormat) {
    struct Case {
        const char* format;
        float got;
        float want;
    };
    const Case cases[] = {
        {"i8 min", sample_to_f32<int8_t>(-128), -1.0f},
        {"i8 max", sample_to_f32<int8_t>(127), 127.0f / 128.0f},
        {"i8 zero", sample_to_f32<int8_t>(0), 0.0f},
        {"u8 min", sample_to_f32<uint8_t>(0), -1.0f},
        {"u8 mid", sample_to_f32<uint8_t>(128), 0.0f},
        {"u8 max", sample_to_f32<uint8_t>(255), 127.0f / 128.0f},
        {"i16 min", sample_to_f32<int16_t>(-32768), -1.0f},
        {"i16 max", sample_to_f32<int16_t>(32767), 32767.0f / 32768.0f},
        {"u16 min", sample_to_f32<uint16_t>(0), -1.0f},
        {"u16 mid", sample_to_f32<uint16_t>(32768), 0.0f},
        {"u16 max", sample_to_f32<uint16_t>(65535), 32767.0f / 32768.0f},
        {"i32 min", sample_to_f32<int32_t>(std::numeric_limits<int32_t>::min()), -1.0f},
        {"i32 max", sample_to_f32<int32_t>(std::numeric_limits<int32_t>::max()), 1.0f},
        {"u32 min", sample_to_f32<uint32_t>(0), -1.0f},
        {"u32 mid", sample_to_f32<uint32_t>(2147483648u), 0.0f},
        {"u32 max", sample_to_f32<uint32_t>(std::numeric_limits<uint32_t>::max()), 1.0f},
        {"i64 min", sample_to_f32<int64_t>(std::numeric_limits<int64_t>::min()), -1.0f},
        {"i64 max", sample_to_f32<int64_t>(std::numeric_limits<int64_t>::max()), 1.0f},
        {"u64 min", sample_to_f32<uint64_t>(0), -1.0f},
        {"u64 mid", sample_to_f32<uint64_t>(uint64_t{1} << 63), 0.0f},
        {"u64 max", sample_to_f32<uint64_t>(std::numeric_limits<uint64_t>::max()), 1.0f},
        {"f32 unclamped", sample_to_f32<float>(1.5f), 1.5f},
        {"f32 negative", sample_to_f32<float>(-2.25f), -2.25f},
        {"f64 rounded", sample_to_f32<double>(0.1), 0.1f},
        {"f64 unclamped", sample_to_f32<double>(-3.0), -3.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.format;
}

TEST(SampleConversion, Pcm16TruncatesTowardZeroAndClamps) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {0.5f, 16383}, {-0.5f, -16383}, {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767},
        {-1.5f, -32768}, {0.0f, 0}, {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(f32_to_pcm16(c.in), c.out) << c.in;
}
