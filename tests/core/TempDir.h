// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends, and small helpers to make and read files there.
#pragma once

#include "TestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class TempDir : public test_files::TempDir {
public:
    TempDir() : test_files::TempDir("core") {}
};

using test_files::Bytes;
using test_files::ReadFile;
using test_files::WriteFile;

inline Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The bytes 0, 1, 2, ... (modulo 256) of the given length.
inline Bytes Counting(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}
