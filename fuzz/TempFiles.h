// A private folder for the files a fuzz target writes for each input (the
// four tables, a ROM), on a memory file system where there is one. A file is
// only rewritten when its bytes differ from the last input's, which keeps
// the file system out of most runs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "FormatTables.h"
#include "FuzzInput.h"
#include "ProgramDir.h"

class FuzzTempDir {
public:
    FuzzTempDir() {
        const char* roots[] = {"/dev/shm", "/tmp"};
        for (const char* root : roots) {
            std::string pattern = std::string(root) + "/zova-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data())) {
                m_path = pattern;
                break;
            }
        }
        if (m_path.empty()) {
            std::fprintf(stderr, "fuzz: cannot make a temporary folder\n");
            std::abort();
        }
    }
    ~FuzzTempDir() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::string& Path() const { return m_path; }

    // Writes `bytes` to the file `name` in the folder (unless it holds them
    // already) and gives its path.
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = m_path + "/" + name;
        auto known = m_contents.find(name);
        if (known != m_contents.end() && known->second == bytes)
            return path;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f ||
            (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
            std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
            std::abort();
        }
        std::fclose(f);
        m_contents[name] = bytes;
        return path;
    }

    // Writes the four tables (in the order of FORMAT_FILE_NAMES) and the ROM
    // "rom.smc" into the folder and loads them as the Load command does;
    // gives what LoadRomAndFormatFiles gives.
    int LoadAsCommand(const std::string tables[4], const std::string& rom) {
        for (int i = 0; i < 4; ++i)
            Put(FORMAT_FILE_NAMES[i], tables[i]);
        g_romImage.SetPath(Put("rom.smc", rom).c_str());
        return LoadRomAndFormatFiles(m_path.c_str());
    }

private:
    std::string m_path;
    std::map<std::string, std::string> m_contents;
};

// The four table files the build placed beside the fuzz program, read
// whole into `tables` (in the order of FORMAT_FILE_NAMES); stops the
// program when one is missing, since every input would then test nothing.
inline void ReadShippedTables(std::string tables[4]) {
    const std::string dir = GetProgramDirectory().str();
    for (int i = 0; i < 4; ++i) {
        std::ifstream in(dir + "/" + FORMAT_FILE_NAMES[i], std::ios::binary);
        tables[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (tables[i].empty()) {
            std::fprintf(stderr, "fuzz: the table files are not beside the program\n");
            std::abort();
        }
    }
}

// The folder and the shipped tables of a target that writes tables, made at
// the first use (from LLVMFuzzerInitialize, or from the first input when the
// replay driver runs the target).
struct FuzzFiles {
    FuzzTempDir dir;
    std::string shipped[4];
    FuzzFiles() { ReadShippedTables(shipped); }
};

inline FuzzFiles& Files() {
    static FuzzFiles files;
    return files;
}

// Sets `count` bytes of the tables, each table, place and value taken from
// the input.
inline void ChangeTableBytes(FuzzInput& in, std::string tables[4], int count) {
    for (int c = 0; c < count; ++c) {
        std::string& t = tables[in.Byte() % 4];
        const size_t at = in.U16() % t.size();
        t[at] = char(in.Byte());
    }
}
