/*
 * Checks, decodes, repairs, trims, shortens and escapes UTF-8, with sequence_at() alone deciding
 * what is well formed. Its signed result gives both the verdict and the distance to move, so
 * decoding, repair_utf8() and shorten() agree on where an ill-formed part ends. Escaping judges
 * whole code points when the text is valid and single bytes when it is not. needs_control_escape()
 * has to mirror escape_control(), so a change to what one of them escapes belongs in both.
 */
#include "unicode.hpp"

#include <array>

#include <fmt/format.h>

namespace framework::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid sequence at `at`; for an ill-formed one, minus the length of its maximal
// part that could have begun a valid sequence (at least 1 byte).
int sequence_at(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII; they fall
    // through to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        // A continuation byte with no lead, or a byte that can begin nothing, is an ill-formed
        // part of its own.
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        std::size_t next_at = at + static_cast<std::size_t>(i);
        // The i bytes accepted so far form the ill-formed part. E2 82 at the end of the text gives
        // -2; E2 followed by 'A' gives -1, so the 'A' is read again as a character of its own.
        if (next_at >= bytes.size()) return -i;
        unsigned char next = byte(next_at);
        // Only the second byte has a narrowed range; later ones take the full continuation range.
        bool fits = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!fits) return -i;
    }
    return length;
}

// Needs a positive length from sequence_at() for the same position, since nothing is checked again
// here.
char32_t code_point(std::string_view bytes, std::size_t at, int length) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    // The shift leaves just the lead's payload bits: length 3 gives the mask 0x0F. For E2 82 AC
    // the code goes from 0x2 to 0x82 to 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]) & 0x3F);
    }
    return code;
}

// Decodes, calling `on_ill_formed` for each ill-formed part; stops when it answers false.
template <class OnIllFormed>
bool decode_into(std::string_view bytes, std::u32string& out, OnIllFormed on_ill_formed) {
    // Enough for the whole result: each round uses at least one byte and adds at most one code
    // point.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        int length = sequence_at(bytes, at);
        if (length > 0) {
            out.push_back(code_point(bytes, at, length));
            at += static_cast<std::size_t>(length);
        } else {
            // Stopping here leaves the part decoded so far in `out`; decode_utf8() discards it and
            // answers with nothing.
            if (!on_ill_formed(out)) return false;
            at += static_cast<std::size_t>(-length);
        }
    }
    return true;
}

// The white-space characters in UTF-8, for trimming bytes without decoding them.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000",
};

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    if (!decode_into(text, out, [](std::u32string&) { return false; })) return std::nullopt;
    return out;
}

std::u32string decode_utf8_lossy(std::string_view text) {
    std::u32string out;
    decode_into(text, out, [](std::u32string& decoded) {
        decoded.push_back(kReplacement);
        return true;
    });
    return out;
}

// The value's range only picks the number of bytes; that each value is a valid code point is left
// to the caller.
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
            // U+20AC takes this branch and becomes E2 82 AC: four bits in the lead, then six in
            // each byte after it.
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

std::string repair_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        int length = sequence_at(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            // U+FFFD in UTF-8. It takes three bytes where the bad part may have had one, so the
            // text can outgrow the space reserved.
            text.append("\xEF\xBF\xBD");
            at += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

// Holds the same 25 characters as kWhiteSpace; they must change together, or the two
// trim_white_space() overloads would trim differently.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    // Removes at most one character from the chosen end and tells whether it did, so the loops
    // below run until none is left. Comparing bytes is enough at the back too: in valid UTF-8 one
    // character's full encoding never matches the tail of another's.
    auto strip_one = [&text](bool front) {
        for (std::string_view space : kWhiteSpace) {
            if (front ? text.starts_with(space) : text.ends_with(space)) {
                front ? text.remove_prefix(space.size()) : text.remove_suffix(space.size());
                return true;
            }
        }
        return false;
    };
    while (strip_one(true)) {
    }
    while (strip_one(false)) {
    }
    // Still points into the caller's text, which must outlive it.
    return text;
}

std::u32string_view trim_white_space(std::u32string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string shorten(std::string_view text, std::size_t most) {
    std::size_t at = 0;
    for (std::size_t kept = 0; at < text.size(); ++kept) {
        // Tested only while text remains, so a text of exactly `most` characters is not cut: "abc"
        // with 3 stays as it is, with 2 it becomes "ab…". With 0, a text that is not empty becomes
        // "…" alone.
        if (kept == most) return repair_utf8(text.substr(0, at)) + "\u2026";
        const int length = sequence_at(text, at);
        // Steps over whole sequences, so the cut never falls inside a character.
        at += static_cast<std::size_t>(length > 0 ? length : -length);
    }
    return std::string(text);
}

namespace {

// Characters that change how a line reads without being control characters: the
// bidirectional formatting characters, which can show a record's words in another order than
// they are stored, and the line and paragraph separators, which break it in an editor.
bool is_layout_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

bool needs_escape(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_layout_control(c); }

}  // namespace

std::string escape_control(std::string_view text) {
    auto decoded = decode_utf8(text);
    std::string out;
    out.reserve(text.size());
    // Without valid code points each byte is judged alone: 0xE9 is written as \xe9, while
    // printable ASCII stays readable.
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
                if (needs_escape(c)) out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
                else out += encode_utf8(std::u32string_view(&c, 1));
        }
    }
    return out;
}

bool needs_control_escape(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Can be decided before validity is known, because these bytes are escaped in valid and
        // invalid text alike.
        if (byte < 0x20 || byte == 0x7F) return true;
        ascii = ascii && byte < 0x80;
    }
    // Plain ASCII has nothing left to find, so the common case ends without decoding or
    // allocating.
    if (ascii) return false;
    auto decoded = decode_utf8(text);
    // Invalid text holds at least one byte from 0x80 on, and escape_control() rewrites those.
    if (!decoded) return true;
    for (char32_t c : *decoded) {
        if (needs_escape(c)) return true;
    }
    return false;
}

}  // namespace framework::unicode
