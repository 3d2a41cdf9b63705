#include "FileNameText.h"

#include "HexDigit.h"

namespace {

// True when `s` holds "\xHH" at `i`.
bool IsEscapeAt(const std::string& s, size_t i) {
    // The bound comes first, so a cut-off "\x4" at the end counts as plain text.
    return i + 3 < s.size() && s[i] == '\\' && s[i + 1] == 'x' && HexDigitValue(s[i + 2]) >= 0 &&
           HexDigitValue(s[i + 3]) >= 0;
}

} // namespace

size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned int min = 0;
    unsigned int code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

namespace {

void AppendEscape(std::string& out, unsigned char value) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[value >> 4];
    out += digits[value & 0x0F];
}

} // namespace

std::string FileNameToText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (IsEscapeAt(bytes, i)) {
            // Only the backslash is consumed; the rest follows as ordinary characters. The name
            // \x41 becomes \x5Cx41, which reads back as \x41 and not as A.
            AppendEscape(text, '\\');
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) {
            AppendEscape(text, static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        text.append(bytes, i, length);
        i += length;
    }
    return text;
}

std::string FileNameFromText(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (IsEscapeAt(text, i)) {
            bytes +=
                static_cast<char>(HexDigitValue(text[i + 2]) * 16 + HexDigitValue(text[i + 3]));
            // Skipping all four characters keeps a decoded backslash from joining what follows
            // into a second escape.
            i += 4;
            continue;
        }
        bytes += text[i];
        ++i;
    }
    return bytes;
}
