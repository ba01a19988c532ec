/*
 * Walks the chunks of a RIFF/WAVE file held whole in memory, taking "fmt " and "data" in whichever
 * order they come and skipping the others. The format and bit depth are handed back unchecked, so
 * a test has to compare them itself. A file that cannot be opened reads as zero bytes and gives
 * nullopt, like one with a wrong header.
 */
#pragma once
// Reads back a 16-bit PCM WAV file: its header fields and samples.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace recording_test {

struct WavFile {
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

inline std::optional<WavFile> read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // Little-endian, put together byte by byte: 0x80 0x3E gives 0x3E80, which is 16000.
    auto u16 = [&](std::size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return static_cast<uint32_t>(u16(at) | (uint32_t{u16(at + 2)} << 16)); };
    WavFile wav;
    bool have_format = false, have_data = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        // A chunk that claims more bytes than remain, as in a file cut short, rejects the whole
        // file instead of giving part of the samples.
        if (at + 8 + size > bytes.size()) return std::nullopt;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            wav.format = u16(at + 8);
            wav.channels = u16(at + 10);
            wav.sample_rate = u32(at + 12);
            wav.bits = u16(at + 22);
            have_format = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // An odd last byte is dropped: a size of 5 gives 2 samples.
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
            have_data = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: from 12 with
        // size 5, the next is at 26.
        at += 8 + size + (size & 1);
    }
    if (!have_format || !have_data) return std::nullopt;
    return wav;
}

}  // namespace recording_test
