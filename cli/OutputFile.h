// How the command-line programs write an output file, one policy for all:
// an output that is one of the command's own inputs (the same file, also
// through a hard or symbolic link) is refused always, --force or not; an
// existing file is replaced only with --force; a symbolic link whose target
// does not exist is refused always (nothing is made through it, and the
// link itself is not replaced).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "WholeFile.h"

struct OutputInput {
    const char* what; // "clean ROM", "patch", ...
    std::string path;
};

// Why `path` may not be the output `what` of a command reading `inputs`
// (it is one of them); empty when it may. Checked before the work, so that
// nothing is made in vain.
std::string OutputRefusal(const std::string& what, const std::string& path,
                          const std::vector<OutputInput>& inputs);

// Writes `size` bytes as the output `what` at `path` (replacing an existing
// file only with `force`, never through a dangling link); empty when
// written, else the message that tells why not.
// `notice` hears what the writer tells on the way (a write in place, and why).
std::string WriteOutput(const std::string& what, const std::string& path, const void* data,
                        size_t size, bool force, const WriteNotice& notice = {});
