/*
 * Turns the outcome of writing one output into text: an empty string for success, else the whole
 * message to show. OutputRefusal only compares paths, while WriteOutput rules out a dangling link,
 * hands the bytes to WriteWholeFile and words what comes back. WriteOutput never sees the inputs,
 * so a command that reads files has to call OutputRefusal first.
 */
#include "OutputFile.h"

#include "WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target a symbolic link at `path` names when that target does not
// exist; false for anything else (no link, a link that resolves).
bool DanglingLink(const std::string& path, std::string* target) {
    struct stat link;
    struct stat resolved;
    // errno is read only once stat has failed. Another error, such as a loop of links, gives false
    // and is left for the writer to report.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(path.c_str(), &resolved) == 0 || errno != ENOENT)
        return false;
    char text[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    // readlink adds no terminating null, so the length bounds the text; a failed call leaves the
    // target empty.
    target->assign(text, length > 0 ? size_t(length) : 0);
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string OutputRefusal(const std::string& what, const std::string& path,
                          const std::vector<OutputInput>& inputs) {
    for (const OutputInput& input : inputs)
        if (SameFile(path, input.path))
            return "not writing the " + what + " '" + path + "': it is the " + input.what +
                   " itself (refused even with --force)";
    return "";
}

std::string WriteOutput(const std::string& what, const std::string& path, const void* data,
                        size_t size, bool force, const WriteNotice& notice) {
    std::string target;
    if (DanglingLink(path, &target))
        return "not writing the " + what + " '" + path + "': it is a symbolic link to '" + target +
               "', which does not exist; no file is made through it and the link is not "
               "replaced, even with --force (name the target itself, or remove the link)";
    std::string reason;
    switch (WriteWholeFile(path, data, size, force, &reason, notice)) {
    case WriteOutcome::Written:
        return "";
    case WriteOutcome::Exists: // only without `force`: with it, the file is replaced
        // A folder gets the system's own error text, because the hint about --force would not help
        // there.
        if (IsFolder(path))
            return "cannot write the " + what + " '" + path + "': " + std::strerror(EISDIR);
        return "not writing the " + what + " '" + path + "': it exists (--force replaces it)";
    case WriteOutcome::Failed:
        break;
    }
    return "cannot write the " + what + " '" + path + "': " + reason;
}
