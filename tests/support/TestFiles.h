// Files of given bytes for tests: writing, reading back, and seeded byte
// patterns that are the same on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace test_files {

using Bytes = std::vector<uint8_t>;

// Writes `bytes` as the whole file `path`; false when it could not.
inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The whole file `path`; empty when it cannot be read.
inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

inline bool WriteText(const std::string& path, std::string_view text) {
    return WriteFile(path, Bytes(text.begin(), text.end()));
}

// The whole file `path` as text; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Seeded bytes, the same on every run.
inline Bytes PatternBytes(size_t size, uint32_t seed = 1) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

// A fresh folder under /tmp named after `purpose`, with the given
// permission bits, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const char* purpose = "test", mode_t mode = 0700) {
        std::string pattern = std::string("/tmp/zova-") + purpose + "-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) {
            m_path = made;
            ::chmod(made, mode);
        }
    }
    ~TempDir() {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::string File(const std::string& name) const { return *this / name; }

private:
    std::string m_path;
};

} // namespace test_files
