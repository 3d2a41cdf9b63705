// The window's two writes of a file without the window, for the kill test
// (which runs them under strace, killing them at each system call): Save
// of a ROM image whose bytes a patch replaced, and Save Text > New of the
// listing's lines. Both take exactly the calls the window makes.
//
//   zova_save_driver save ROM BYTES   loads ROM, takes the file BYTES as its
//                                     new bytes, saves
//   zova_save_driver new OUT LINE...  writes the lines as a new text export
#include "CFileImage.h"
#include "Export.h"
#include "WholeFile.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "save" && argc == 4) {
        CFileImage image;
        image.SetPath(argv[2]);
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!image.Load() || !ReadWholeFile(argv[3], &bytes, &reason) ||
            !image.ReplaceBytes(bytes.data(), uint32_t(bytes.size())))
            return 2;
        if (!image.Save()) {
            std::fprintf(stderr, "Can't save: %s\n", image.GetError().c_str());
            return 1;
        }
        if (!image.GetSaveNote().empty())
            std::fprintf(stderr, "saved in place: %s\n", image.GetSaveNote().c_str());
        return 0;
    }
    if (command == "new" && argc >= 3) {
        std::vector<std::string> lines(argv + 3, argv + argc);
        ExportLines listing{int(lines.size()), [&](int first, int last, const LineTake& take) {
                                for (int i = first; i < last; ++i)
                                    take(lines[size_t(i)].data(), int(lines[size_t(i)].size()));
                            }};
        std::string error;
        if (!WriteListingToFile(argv[2], listing, &error)) {
            std::fprintf(stderr, "Can't write: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: zova_save_driver save ROM BYTES | new OUT LINE...\n");
    return 2;
}
