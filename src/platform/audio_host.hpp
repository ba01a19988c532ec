#pragma once
// Audio input as the recording needs it: devices in host order, the default input device, the
// configurations a device supports, and capture streams whose callbacks run on a capture
// thread of their own. Failures carry the fixed texts below, which reach the web UI and the log.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace platform {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };


struct StreamConfig {
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    SampleFormat sample_format = SampleFormat::F32;
};

struct SupportedInputRange {
    uint16_t channels = 0;
    uint32_t min_sample_rate = 0;
    uint32_t max_sample_rate = 0;
    SampleFormat sample_format = SampleFormat::F32;
};

// Texts of the stream build and stream failures.
inline constexpr const char* kDeviceNotAvailableText =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr const char* kStreamConfigNotSupportedText =
    "The requested stream configuration is not supported by the device.";
inline constexpr const char* kInvalidArgumentText =
    "The requested device does not support this capability (invalid argument)";
inline constexpr const char* kStreamIdOverflowText = "Adding a new stream ID would cause an overflow";

// One buffer of interleaved samples, all of the stream's format.
struct CaptureBuffer {
    const void* data = nullptr;
    std::size_t samples = 0;  // count of samples, not frames
};

// A failure a stream reports on its capture thread. `ended`: the stream delivers nothing more
// (its device went away, or the sound server did); otherwise the capture goes on.
struct CaptureStreamError {
    std::string description;
    bool ended = false;
};

using CaptureDataCallback = std::function<void(const CaptureBuffer&)>;
using CaptureErrorCallback = std::function<void(const CaptureStreamError&)>;

class CaptureStream {
public:
    // Stops the capture and joins the capture thread: once it returns, neither callback runs
    // again and both callbacks (with whatever they own) have been released.
    virtual ~CaptureStream() = default;
    virtual framework::Result<void> play() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual framework::Result<std::string> name() const = 0;
    virtual framework::Result<StreamConfig> default_input_config() const = 0;
    virtual framework::Result<std::vector<SupportedInputRange>> supported_input_configs() const = 0;
    // The stream does not run until play(). The buffer size is the host's default.
    virtual framework::Result<std::unique_ptr<CaptureStream>> build_input_stream(
        const StreamConfig& config, CaptureDataCallback on_data, CaptureErrorCallback on_error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // The system's default capture device, or null when there is none.
    virtual std::shared_ptr<AudioDevice> default_input_device() = 0;
    // Devices that offer at least one input configuration, in the host's order.
    virtual framework::Result<std::vector<std::shared_ptr<AudioDevice>>> input_devices() = 0;
};

// "I8", "I16", ..., "F64": the names the log uses.
inline const char* sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "I8";
        case SampleFormat::I16: return "I16";
        case SampleFormat::I32: return "I32";
        case SampleFormat::I64: return "I64";
        case SampleFormat::U8: return "U8";
        case SampleFormat::U16: return "U16";
        case SampleFormat::U32: return "U32";
        case SampleFormat::U64: return "U64";
        case SampleFormat::F32: return "F32";
        case SampleFormat::F64: return "F64";
    }
    return "F32";
}

inline std::size_t sample_format_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        case SampleFormat::I16:
        case SampleFormat::U16: return 2;
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32: return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64: return 8;
    }
    return 4;
}

inline std::string backend_specific_error(const std::string& platform_text) {
    return "A backend-specific error has occurred: " + platform_text;
}

}  // namespace platform
