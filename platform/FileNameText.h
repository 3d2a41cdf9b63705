// File names as text a user can read and type, and back to the exact bytes.
//
// A POSIX file name is any sequence of bytes; the window shows text. A name
// is shown as its UTF-8 where it is valid UTF-8, and each byte that is not
// part of a valid sequence as the four characters "\xHH" (two upper-case hex
// digits). A backslash of the name that would itself read as such an escape
// is written "\x5C", so that every shown name reads back to its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of a file name or path as valid UTF-8 text with "\xHH" escapes.
std::string FileNameToText(const std::string& bytes);

// Typed or shown text (UTF-8) back to bytes: each "\xHH" (either case of hex
// digit) gives the byte HH; everything else stands as it is.
std::string FileNameFromText(const std::string& text);

// The length of the valid UTF-8 sequence at `i` of `s` (1 to 4), 0 when the
// bytes there are none (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF or a cut-off sequence).
size_t Utf8SequenceAt(std::string_view s, size_t i);
