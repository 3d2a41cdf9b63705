// The project file: what a person has found out about one ROM, kept beside
// it as a versioned JSON document ("game.sfc" -> "game.zova") so that the
// next trace starts from it. It holds the ROM's identity, the map, entry
// points with their widths, names, comments, marks over ranges, width
// overrides and the options that change the trace.
//
// In memory every place is an image offset (behind any copier header), so
// the facts stay on their bytes whatever the map. In the file each place is
// written as a bus address of the project's map, "C0:8000" (upper-case
// hexadecimal, bank, colon, address), which a person reads and which diffs
// well; a byte the map cannot show is written as its image offset, "@3F8000".
// The reader takes either form, and any mirror of a ROM byte as a bus
// address. Collections are written sorted by offset, one entry per line, so a
// project under version control changes line by line.
#pragma once

#include "Decoder.h"
#include "MemoryMap.h"
#include "Trace.h"
#include "TraceOutput.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The version this program writes; it reads it and every older one.
constexpr int PROJECT_VERSION = 1;
// The file name's extension.
constexpr const char PROJECT_EXTENSION[] = ".zova";

// The project file of a ROM: its path with the extension replaced by .zova
// ("dir/game.sfc" -> "dir/game.zova"; "dir/game" -> "dir/game.zova").
std::string ProjectPathFor(const std::string& romPath);

// Which ROM a project belongs to.
struct RomIdentity {
    uint32_t imageSize = 0;    // bytes behind the copier header
    uint32_t crc32 = 0;        // CRC-32 (zlib's) of those bytes
    uint32_t copierHeader = 0; // bytes in front of the image
    bool operator==(const RomIdentity&) const = default;
};
RomIdentity IdentifyRom(const RomBytes& rom);
// "1048576 bytes, CRC32 1A2B3C4D, no copier header".
std::string IdentityText(const RomIdentity& identity);

// A range the user marked, as the trace takes it (a fact).
using ProjectMark = TraceMark;
// "code", "data", "words", "longs", "text": the names the file uses.
const char* MarkKindName(ProjectMark::Kind kind);

// Widths set at one image offset, winning over what the trace infers.
using ProjectWidths = TraceWidthOverride;

// An entry point: its offset, the bus address it is entered by (which sets
// the program bank: a mirror such as $80:8000 for FastROM code), and its
// widths.
struct ProjectEntry {
    uint32_t offset = 0;
    uint32_t bus = 0;
    TraceWidths widths;
    bool operator==(const ProjectEntry&) const = default;
};

// A comment at one image offset; `text` may hold several lines ('\n').
// The writers' own type, so the session hands the project's comments to
// them as they stand.
using ProjectComment = TraceComment;

// A user's name for one image offset.
struct ProjectLabel {
    uint32_t offset = 0;
    std::string name; // accepted by ca65 (IsCa65Name)
    bool operator==(const ProjectLabel&) const = default;
};

struct Project {
    RomIdentity rom;
    RomMap map = ROM_MAP_LOROM;
    // The options that change the trace.
    TraceWidths defaultWidths{0, 0}; // where a width is not known (0 = 16 bits, 1 = 8)
    bool followJumpTables = true;
    bool useVectors = true; // start from the header's vectors (when it is valid)
    // Each sorted by offset (marks by start), one per offset, names unique.
    std::vector<ProjectEntry> entries;
    std::vector<ProjectLabel> labels;
    std::vector<ProjectComment> comments;
    std::vector<ProjectMark> marks; // do not overlap
    std::vector<ProjectWidths> widthOverrides;

    bool operator==(const Project& o) const;
};

// A new project for `rom` under `map`: its identity, nothing else.
Project NewProject(const RomBytes& rom, RomMap map);

// The map's name as the file writes it ("LoROM", "HiROM").
const char* RomMapName(RomMap map);

// "m8x16", "m8", "x16", or "" when neither width is known.
std::string WidthsText(TraceWidths widths);
// Reads such a text (either order, "m8x16" or "x16m8"); false when it is not one.
bool ParseWidthsText(std::string_view text, TraceWidths* widths);
// "C0:8000" under the map, or "@3F8000" for a byte it cannot show.
std::string ProjectAddressText(RomMap map, uint32_t offset);
// The bus address an entry at image offset `offset` goes in by: `bus`
// where it names that byte under the map (a mirror, which sets the program
// bank), else the map's own address of the byte (0xFFFFFFFF where the map
// shows none).
uint32_t EntryBus(RomMap map, uint32_t bus, uint32_t offset, uint32_t imageSize);

// The project as the text of its file.
std::string WriteProjectText(const Project& project);

// Why a project was not read.
struct ProjectProblem {
    enum Kind : uint8_t {
        NONE,
        FILE,   // the file cannot be read
        SYNTAX, // not JSON: `line` and `column` say where
        NOT_A_PROJECT,
        NEWER,     // a later version: `version` says which
        CONTENT,   // a value that is wrong or outside the ROM, named in the message
        OTHER_ROM, // made for another ROM: `expected` (the project's) and `actual`
    };
    Kind kind = NONE;
    std::string message; // whole, with the file's name: for the user
    int line = 0;        // SYNTAX: 1-based
    int column = 0;
    int version = 0; // NEWER
    RomIdentity expected, actual;

    explicit operator bool() const { return kind != NONE; }
};

// Reads the text of a project file (`fileName` for the messages). Checks
// its form, version and contents, and that every place lies inside the ROM
// of its own identity; not which ROM it is for (CheckProjectRom).
ProjectProblem ParseProject(std::string_view text, const std::string& fileName, Project* project);
ProjectProblem ReadProjectFile(const std::string& path, Project* project);
// OTHER_ROM, with both identities, when `project` was made for another ROM
// than `rom` (size or CRC differ; a changed copier header alone is not
// another ROM); NONE otherwise.
ProjectProblem CheckProjectRom(const Project& project, const RomBytes& rom,
                               const std::string& fileName);

// Whether `path` may be written with a project: a missing file, or one that
// reads as a project (for any ROM). Anything else (a file that is not a
// project, a broken one, a newer version) would be lost, and gives its
// problem with a message that says so; the caller writes it only when the
// user insists.
ProjectProblem CheckProjectTarget(const std::string& path);
// Writes the project's file through the safe writer. False with `error`.
bool WriteProjectFile(const std::string& path, const Project& project, std::string* error);
