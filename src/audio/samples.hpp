#pragma once
// Sample conversion of the capture path: every format to a 32-bit float, and a float to the
// 16-bit PCM the WAV files and audio frames hold.
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace app_lib::audio {

// Integers are rounded to the nearest float first, then scaled by an exact power of two;
// unsigned formats flip their top bit to get the signed value. Floats pass unclamped.
template <class T>
inline float sample_to_f32(T s) {
    if constexpr (std::is_same_v<T, float>) {
        return s;
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<float>(s);
    } else if constexpr (std::is_signed_v<T>) {
        constexpr float scale = 1.0f / static_cast<float>(uint64_t{1} << (sizeof(T) * 8 - 1));
        return static_cast<float>(s) * scale;
    } else {
        using Signed = std::make_signed_t<T>;
        constexpr T top_bit = static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
        return sample_to_f32(static_cast<Signed>(static_cast<T>(s ^ top_bit)));
    }
}

// x times 32767, clamped to the 16-bit range and truncated toward zero; NaN gives 0.
inline int16_t f32_to_pcm16(float x) {
    float scaled = x * 32767.0f;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
}

}  // namespace app_lib::audio
