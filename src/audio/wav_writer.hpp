#pragma once
// 16-bit mono PCM WAV files. Samples gather in a fixed buffer and reach the file in blocks,
// so the capture thread makes no system call per sample. `finalize` writes what is buffered
// and completes the header; `discard` closes without either (cancel deletes the file anyway).
// A file whose write failed once is given up: later samples are dropped without a word (the
// failure was reported once), since whatever followed a hole would misplace the audio.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/result.hpp"

namespace app_lib::audio {

// Where the blocks go: a file in the program, anything a test likes.
class WavSink {
public:
    virtual ~WavSink() = default;
    virtual framework::Result<void> write(const int16_t* samples, std::size_t count) = 0;
    // Completes the header and closes.
    virtual framework::Result<void> finish() = 0;
    // Closes without completing anything.
    virtual void abandon() = 0;
};

class WavWriter {
public:
    static constexpr std::size_t kBlockSamples = 4096;

    explicit WavWriter(std::unique_ptr<WavSink> sink) : sink_(std::move(sink)) {}
    ~WavWriter() { discard(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    framework::Result<void> write(int16_t sample) {
        if (failed_) return {};
        block_[used_++] = sample;
        if (used_ < kBlockSamples) return {};
        return flush();
    }
    framework::Result<void> finalize();
    void discard();

private:
    framework::Result<void> flush();

    std::unique_ptr<WavSink> sink_;
    std::array<int16_t, kBlockSamples> block_{};
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Creates a new file for 16-bit mono PCM at `sample_rate`; never replaces an existing file.
// An existing path fails with an error whose `already_exists` is set.
struct WavCreateError {
    std::string message;
    bool already_exists = false;
};
struct WavCreated {
    std::unique_ptr<WavWriter> writer;
    std::optional<WavCreateError> error;
};
WavCreated create_wav_file(const std::filesystem::path& path, uint32_t sample_rate);

}  // namespace app_lib::audio
