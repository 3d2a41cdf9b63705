#include "ProgramDir.h"

#include <string>
#include <unistd.h>

CString GetProgramDirectory() {
    // The link's length is not known in advance: grow the buffer until the
    // whole path fits (readlink fills the buffer completely when it is cut).
    std::string path(256, '\0');
    for (;;) {
        ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0)
            return CString();
        if (size_t(got) < path.size()) {
            path.resize(size_t(got));
            break;
        }
        if (path.size() >= (size_t(1) << 24)) // no real path is this long
            return CString();
        path.resize(path.size() * 2);
    }
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return CString();
    path.resize(slash);
    return CString(std::move(path));
}
