#include "audio/text.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <wctype.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace app_lib::audio {

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t c;
        std::size_t extra;
        if (byte < 0x80) { c = byte; extra = 0; }
        else if ((byte & 0xE0) == 0xC0) { c = byte & 0x1F; extra = 1; }
        else if ((byte & 0xF0) == 0xE0) { c = byte & 0x0F; extra = 2; }
        else if ((byte & 0xF8) == 0xF0) { c = byte & 0x07; extra = 3; }
        else return std::nullopt;
        if (i + extra >= text.size()) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string to_lossy_utf8(std::string_view text) {
    if (decode_utf8(text)) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The longest valid sequence starting here, else one replaced byte.
        std::size_t taken = 0;
        for (std::size_t length = 1; length <= 4 && i + length <= text.size(); ++length) {
            if (decode_utf8(text.substr(i, length))) {
                taken = length;
                break;
            }
        }
        if (taken == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, taken));
            i += taken;
        }
    }
    return out;
}

std::string path_text(const std::filesystem::path& path) { return to_lossy_utf8(path.native()); }

std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

bool is_unicode_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim_unicode(std::string_view text) {
    auto decoded = decode_utf8(text);
    if (!decoded) {
        auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
        while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
        return std::string(text);
    }
    std::u32string_view view(*decoded);
    while (!view.empty() && is_unicode_white_space(view.front())) view.remove_prefix(1);
    while (!view.empty() && is_unicode_white_space(view.back())) view.remove_suffix(1);
    return encode_utf8(view);
}

namespace {

// Full lower-case mapping: the locale's simple mapping plus the one letter whose lower case
// is two code points.
void append_lower(std::u32string& out, char32_t c) {
    if (c == 0x130) {  // capital I with dot above
        out.push_back(U'i');
        out.push_back(0x307);
        return;
    }
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80 || !utf8) {
        out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
        return;
    }
    out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)));
}

}  // namespace

std::string normalize_device_name(std::string_view text) {
    auto decoded = decode_utf8(text);
    if (!decoded) {
        // Not UTF-8: the same rule over bytes, ASCII white space and letters only.
        std::string out;
        bool pending_blank = false;
        for (char c : text) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                pending_blank = !out.empty();
                continue;
            }
            if (pending_blank) out.push_back(' ');
            pending_blank = false;
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        }
        return out;
    }
    std::u32string joined;
    bool pending_blank = false;
    for (char32_t c : *decoded) {
        if (is_unicode_white_space(c)) {
            pending_blank = !joined.empty();
            continue;
        }
        if (pending_blank) joined.push_back(U' ');
        pending_blank = false;
        joined.push_back(c);
    }
    std::u32string lower;
    lower.reserve(joined.size());
    for (char32_t c : joined) append_lower(lower, c);
    return encode_utf8(lower);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) out += fmt::format("\\u{{{:x}}}", byte);
                else out.push_back(c);
        }
    }
    out += "\"";
    return out;
}

std::string escape_control(std::string_view text) {
    auto decoded = decode_utf8(text);
    std::string out;
    out.reserve(text.size());
    if (!decoded) {
        for (char c : text) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) out += fmt::format("\\u{{{:x}}}", byte);
            else if (byte >= 0x80) out += fmt::format("\\x{:02x}", byte);
            else out.push_back(c);
        }
        return out;
    }
    for (char32_t c : *decoded) {
        switch (c) {
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
                else out += encode_utf8(std::u32string_view(&c, 1));
        }
    }
    return out;
}

std::string format_f32(float value) { return fmt::format("{}", value); }

std::string format_f32_debug(float value) {
    std::string text = format_f32(value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

framework::Json json_f32(float value) {
    if (!std::isfinite(value)) return nullptr;
    char buffer[32];
    auto end = fmt::format_to_n(buffer, sizeof(buffer) - 1, "{}", value).out;
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

}  // namespace app_lib::audio
