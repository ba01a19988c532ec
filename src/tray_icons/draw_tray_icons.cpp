// Draws the tray pictures and writes them as PNG bytes into a C++ source:
//   draw_tray_icons <output.cpp> [<idle.png> <busy.png>]
// The mark is a microphone: a capsule, the U-shaped holder around it, a stem and a foot,
// anti-aliased by 8 x 8 supersampling. Idle is solid black; busy runs from orange at the
// top to red at the bottom. The PNG data uses stored deflate blocks, so no compressor is
// needed; the pictures are small.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 44;
constexpr int kSamples = 8;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool in_rounded_rect(double x, double y, double left, double top, double right, double bottom, double radius) {
    if (x < left || x > right || y < top || y > bottom) return false;
    double cx = std::clamp(x, left + radius, right - radius);
    double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool in_mark(double x, double y) {
    // Capsule.
    if (in_rounded_rect(x, y, 15.5, 3.5, 28.5, 27.0, 6.5)) return true;
    // Holder: the lower half of a ring around the capsule's lower centre, with short arms.
    const double cx = 22.0, cy = 19.0;
    double d = std::hypot(x - cx, y - cy);
    if (y >= cy && d >= 10.0 && d <= 13.0) return true;
    if (y >= 14.5 && y < cy && ((x >= 9.0 && x <= 12.0) || (x >= 32.0 && x <= 35.0))) return true;
    // Stem and foot.
    if (x >= 20.5 && x <= 23.5 && y >= 31.5 && y <= 38.0) return true;
    return in_rounded_rect(x, y, 13.0, 37.0, 31.0, 40.5, 1.5);
}

double coverage(int px, int py) {
    int inside = 0;
    for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
            if (in_mark(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples)) ++inside;
        }
    }
    return static_cast<double>(inside) / (kSamples * kSamples);
}

using Rgb = std::array<uint8_t, 3>;

std::vector<uint8_t> draw(bool busy) {
    const Rgb top = {255, 122, 48}, bottom = {232, 48, 32};
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        double t = clamp01((y - 3.0) / 38.0);
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &rgba[(y * kSize + x) * 4];
            for (int c = 0; c < 3; ++c) {
                p[c] = busy ? static_cast<uint8_t>(std::lround(top[c] + (bottom[c] - top[c]) * t)) : 0;
            }
            p[3] = static_cast<uint8_t>(std::lround(coverage(x, y) * 255));
        }
    }
    return rgba;
}

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()));
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < kSize; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgba.begin() + y * kSize * 4, rgba.begin() + (y + 1) * kSize * 4);
    }
    // zlib stream of stored blocks (each at most 65535 bytes), then the Adler-32 of the data.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t offset = 0; offset < raw.size();) {
        size_t length = std::min<size_t>(65535, raw.size() - offset);
        bool last = offset + length == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, kSize);
    put32(header, kSize);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

void write_array(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes) {
    out << "constexpr uint8_t " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n   ";
        out << ' ' << static_cast<int>(bytes[i]) << ',';
    }
    out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: draw_tray_icons <output.cpp> [<idle.png> <busy.png>]\n";
        return 2;
    }
    const auto idle = encode_png(draw(false));
    const auto busy = encode_png(draw(true));
    std::ofstream out(argv[1]);
    out << "// Generated by draw_tray_icons; do not edit.\n"
           "#include \"tray_icons/tray_icon_images.hpp\"\n\n"
           "namespace app_lib::tray {\n\nnamespace {\n\n";
    write_array(out, "kIdle", idle);
    write_array(out, "kBusy", busy);
    out << "}  // namespace\n\n"
           "std::span<const uint8_t> idle_tray_icon_png() { return kIdle; }\n"
           "std::span<const uint8_t> busy_tray_icon_png() { return kBusy; }\n\n"
           "}  // namespace app_lib::tray\n";
    if (argc == 4) {
        std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(idle.data()), idle.size());
        std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(busy.data()), busy.size());
    }
    return out ? 0 : 1;
}
