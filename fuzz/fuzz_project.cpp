// Fuzz target: the project reader over arbitrary text.
//
// Any text either is refused with a message that names the file, or reads
// as a project that holds to what the reader promises: each collection
// sorted by offset with no offset twice, every place inside the ROM of the
// project's own size, marks that do not overlap, names ca65 takes and that
// are unique. Such a project is written and read back as the same project,
// in the same text, and the identity check against a small ROM is
// consistent with the sizes and CRCs.
#include "FuzzInput.h"

#include "Project.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace {

template <class Items, class Key> void CheckSorted(const Items& items, uint32_t size, Key key) {
    for (size_t i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(key(items[i]) < size);
        if (i)
            FUZZ_CHECK(key(items[i - 1]) < key(items[i]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Project project;
    ProjectProblem problem = ParseProject(text, "fuzz.zova", &project);
    if (problem) {
        FUZZ_CHECK(problem.message.rfind("project 'fuzz.zova': ", 0) == 0);
        if (problem.kind == ProjectProblem::SYNTAX)
            FUZZ_CHECK(problem.line >= 1 && problem.column >= 1);
        return 0;
    }
    const uint32_t romSize = project.rom.imageSize;
    FUZZ_CHECK(romSize > 0);
    auto offset = [](const auto& item) { return item.offset; };
    CheckSorted(project.entries, romSize, offset);
    CheckSorted(project.labels, romSize, offset);
    CheckSorted(project.comments, romSize, offset);
    CheckSorted(project.widthOverrides, romSize, offset);
    CheckSorted(project.marks, romSize, [](const ProjectMark& m) { return m.start; });
    for (size_t i = 0; i < project.marks.size(); ++i) {
        FUZZ_CHECK(project.marks[i].end > project.marks[i].start);
        FUZZ_CHECK(project.marks[i].end <= romSize);
        if (i)
            FUZZ_CHECK(project.marks[i - 1].end <= project.marks[i].start);
    }
    std::set<std::string> names;
    for (const ProjectLabel& label : project.labels) {
        FUZZ_CHECK(IsCa65Name(label.name));
        FUZZ_CHECK(names.insert(label.name).second);
    }
    for (const ProjectWidths& w : project.widthOverrides)
        FUZZ_CHECK(w.widths.m >= 0 || w.widths.x >= 0);

    // Written and read back: the same project, the same text.
    const std::string written = WriteProjectText(project);
    Project back;
    ProjectProblem again = ParseProject(written, "fuzz.zova", &back);
    FUZZ_CHECK(!again);
    // A comment whose bytes are not UTF-8 is written with replacement
    // characters: then only its text may differ.
    bool utf8 = true;
    for (const ProjectComment& c : project.comments)
        for (char ch : c.text)
            utf8 &= uint8_t(ch) < 0x80;
    if (utf8)
        FUZZ_CHECK(back == project);
    FUZZ_CHECK(WriteProjectText(back) == written);

    // Against a small ROM of zero bytes: the same ROM only for its own size
    // and CRC.
    std::vector<uint8_t> rom(std::min<uint32_t>(romSize, 1 << 16));
    const RomBytes bytes{rom.data(), rom.size(), 0};
    const RomIdentity id = IdentifyRom(bytes);
    const ProjectProblem other = CheckProjectRom(project, bytes, "fuzz.zova");
    FUZZ_CHECK(bool(other) ==
               (id.imageSize != project.rom.imageSize || id.crc32 != project.rom.crc32));
    if (other)
        FUZZ_CHECK(other.kind == ProjectProblem::OTHER_ROM && other.actual == id);
    return 0;
}
