/*
 * Turns a project into JSON text and back, and checks that a project belongs to a given ROM.
 * Reading has two stages: PlacedDocument takes the parser's events, builds a small document and
 * sets the collections kept by address aside, then Reader checks both and fills a Project. The
 * ROM's size and the map must be read before the places, because an address becomes an image
 * offset through them. Writing builds the text by hand in a fixed layout that Reader accepts.
 * Failures travel back as a ProjectProblem, and the caller's project is assigned only after
 * everything has passed.
 */
#include "Project.h"

#include "Crc32.h"
#include "SafeFileWriter.h"
#include "WholeFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <type_traits>

using Json = nlohmann::json;

namespace {

constexpr const char FORMAT_NAME[] = "zova-project";

// The maps a project names, by the names it writes: each one that has an
// implementation of its own (MemoryMapOf gives LoROM for the others).
std::vector<RomMap> Maps() {
    std::vector<RomMap> maps;
    // Relies on the map enumerators being consecutive from ROM_MAP_LOROM to ROM_MAP_SA1: a map
    // placed outside that range would neither be accepted by name nor be listed in the message
    // about an unknown map.
    for (int m = ROM_MAP_LOROM; m <= ROM_MAP_SA1; ++m)
        if (MemoryMapOf(RomMap(m)).Kind() == RomMap(m))
            maps.push_back(RomMap(m));
    return maps;
}

// The comparison is exact, case included. Without a match `*map` keeps its value.
bool MapByName(std::string_view name, RomMap* map) {
    for (RomMap m : Maps())
        if (name == RomMapName(m)) {
            *map = m;
            return true;
        }
    return false;
}

// The order must be that of ProjectMark::Kind: Marks() casts the index of the name found here to
// the enum, and MarkKindName() indexes this array with the enum.
constexpr const char* MARK_KINDS[] = {"code", "data", "words", "longs", "text"};

// The members of the collections kept by address ("entries", "labels",
// "comments", "widths"), taken straight from the parser in file order
// rather than built into the document (they are nearly all of a large
// project, and a document of them costs more than the rest of the reading).
struct KeyedMember {
    // The key as it stood in the file, still unchecked; Reader::Place judges it later.
    std::string address;
    std::string value;
    // False when the value was a number, a literal, an object or an array. `value` is then empty,
    // and Reader::Keyed refuses the member by its address.
    bool isString = true;
};
// These must be the names Places() passes to Keyed(). A collection missing here would be built
// into the document as an object, and Keyed() would refuse it, since it expects null in its place.
constexpr const char* KEYED[] = {"entries", "labels", "comments", "widths"};
using KeyedMembers = std::vector<std::pair<std::string, std::vector<KeyedMember>>>;

// `digits` is the least width, padded with zeros: Hex(0x1234, 6) gives "001234". A larger value is
// not cut, and the buffer has room for the 8 digits a 32-bit value can need.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
    return text;
}

// The JSON text of a string: quotes, escapes, and bytes that are not UTF-8
// as U+FFFD rather than a refusal.
std::string Quoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- Reading --------------------------------------------------------------

// Line and column (both from 1) of byte `at` of `text`.
void LineAndColumn(std::string_view text, size_t at, int* line, int* column) {
    at = std::min(at, text.size());
    *line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i)
        if (text[i] == '\n') {
            ++*line;
            lineStart = i + 1;
        }
    *column = int(at - lineStart) + 1;
}

// Takes 1 to 8 digits of either case, without sign, prefix or spaces. `*value` is written only on
// success. Callers that need an exact number of digits check the length themselves, since "1F" and
// "001F" both pass.
bool ParseHex(std::string_view digits, uint32_t max, uint32_t* value) {
    if (digits.empty() || digits.size() > 8)
        return false;
    uint64_t v = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0)
            return false;
        v = v * 16 + uint64_t(d);
    }
    if (v > max)
        return false;
    *value = uint32_t(v);
    return true;
}

// Reads the members of one project, each check naming what it found wrong.
class Reader {
public:
    Reader(const std::string& fileName, Project* project, KeyedMembers* keyed)
        : m_file(fileName), m_p(*project), m_keyed(*keyed) {}

    ProjectProblem Problem() const { return m_problem; }
    // Keeps the first problem and ignores later ones, so a check may go on after a failure without
    // hiding its cause. It returns false in every case, so that a check can end with `return
    // Bad(...)`.
    bool Fail(ProjectProblem::Kind kind, const std::string& what) {
        if (!m_problem) {
            m_problem.kind = kind;
            m_problem.message = "project '" + m_file + "': " + what;
        }
        return false;
    }
    bool Bad(const std::string& what) { return Fail(ProjectProblem::CONTENT, what); }

    // The checks run from the general to the particular. The version is judged before the members,
    // so that a file of a later version with members unknown here is reported as NEWER and not as
    // having an unknown member.
    bool Read(Json& doc) {
        if (!doc.is_object() || !doc.contains("format") || doc["format"] != FORMAT_NAME)
            return Fail(ProjectProblem::NOT_A_PROJECT,
                        std::string("not a project file (no \"format\": \"") + FORMAT_NAME + "\")");
        // A missing version becomes a null value, which fails the integer test below like a
        // version of the wrong type.
        const Json& version = doc.contains("version") ? doc["version"] : Json();
        if (!version.is_number_integer() || version.get<int64_t>() < 1)
            return Bad("\"version\" is not a version number");
        if (version.get<int64_t>() > PROJECT_VERSION) {
            // Clamped so that it fits an int: a version of 5000000000 is reported as 1073741824.
            m_problem.version = int(std::min<int64_t>(version.get<int64_t>(), 1 << 30));
            return Fail(ProjectProblem::NEWER, "made by a later version of zova (project version " +
                                                   std::to_string(m_problem.version) +
                                                   "); this one reads version " +
                                                   std::to_string(PROJECT_VERSION) + " and older");
        }
        // Each member WriteProjectText writes at the top level must be listed here, or the program
        // would refuse its own files. Unknown members are refused rather than skipped, because a
        // Project has no place for them and the next write would drop them.
        static const char* const KEYS[] = {"format",  "version", "rom",      "map",   "trace",
                                           "entries", "labels",  "comments", "marks", "widths"};
        for (const auto& member : doc.items())
            if (const std::string& key = member.key();
                std::find_if(std::begin(KEYS), std::end(KEYS),
                             [&](const char* k) { return key == k; }) == std::end(KEYS))
                return Bad("unknown member \"" + key + "\"");
        // The order matters: Place() needs the image size from Identity() and the map from Map()
        // to turn addresses into offsets. The && stops at the first failure.
        return Identity(doc) && Map(doc) && TraceOptions(doc) && Places(doc);
    }

private:
    // Null means that the problem is already recorded and the caller only has to return false. The
    // test with contains() must come first, as operator[] on a const object requires the key to
    // exist.
    const Json* Member(const Json& object, const char* key, const char* where) {
        if (!object.contains(key)) {
            Bad(std::string(where) + " has no \"" + key + "\"");
            return nullptr;
        }
        return &object[key];
    }

    bool Identity(const Json& doc) {
        const Json* rom = Member(doc, "rom", "the project");
        if (!rom)
            return false;
        if (!rom->is_object())
            return Bad("\"rom\" is not an object");
        // Both are looked up before either is tested. If both are missing, the message names
        // "size", because Fail() keeps the first problem.
        const Json* size = Member(*rom, "size", "\"rom\"");
        const Json* crc = Member(*rom, "crc32", "\"rom\"");
        if (!size || !crc)
            return false;
        // The library holds a whole number without a minus sign as unsigned, so this test also
        // refuses negative numbers and fractions before get() could convert them.
        if (!size->is_number_unsigned() || size->get<uint64_t>() > 0xFFFFFFFFu ||
            size->get<uint64_t>() == 0)
            return Bad("\"rom\": \"size\" is not a size of 1 to 4294967295 bytes");
        m_p.rom.imageSize = uint32_t(size->get<uint64_t>());
        // The length is tested here because ParseHex() would take fewer digits as well.
        if (!crc->is_string() || crc->get<std::string>().size() != 8 ||
            !ParseHex(crc->get<std::string>(), 0xFFFFFFFFu, &m_p.rom.crc32))
            return Bad("\"rom\": \"crc32\" is not 8 hexadecimal digits");
        m_p.rom.copierHeader = 0;
        // Optional: a project without it counts as one made from an image without a copier header.
        if (rom->contains("copierHeader")) {
            const Json& copier = (*rom)["copierHeader"];
            if (!copier.is_number_unsigned() || copier.get<uint64_t>() > 0xFFFFFFFFu)
                return Bad("\"rom\": \"copierHeader\" is not a size in bytes");
            m_p.rom.copierHeader = uint32_t(copier.get<uint64_t>());
        }
        return true;
    }

    bool Map(const Json& doc) {
        const Json* map = Member(doc, "map", "the project");
        if (!map)
            return false;
        // MapByName() is reached only for a string, as get<std::string>() throws for other types.
        if (!map->is_string() || !MapByName(map->get<std::string>(), &m_p.map)) {
            std::string known;
            for (RomMap m : Maps())
                known += std::string(known.empty() ? "" : ", ") + RomMapName(m);
            return Bad("\"map\" " + map->dump() + " is none of " + known);
        }
        return true;
    }

    bool TraceOptions(const Json& doc) {
        // The object and each of its members are optional; what is not given keeps the value a new
        // Project starts with.
        if (!doc.contains("trace"))
            return true;
        const Json& trace = doc["trace"];
        if (!trace.is_object())
            return Bad("\"trace\" is not an object");
        for (const auto& [key, value] : trace.items()) {
            if (key == "defaultWidths") {
                // ParseWidthsText() also accepts a text such as "m8", which leaves the other width
                // negative. A default has to settle both, hence the two tests after it.
                if (!value.is_string() ||
                    !ParseWidthsText(value.get<std::string>(), &m_p.defaultWidths) ||
                    m_p.defaultWidths.m < 0 || m_p.defaultWidths.x < 0)
                    return Bad("\"trace\": \"defaultWidths\" is not both widths (as \"m8x16\")");
            } else if (key == "followJumpTables" || key == "useVectors") {
                if (!value.is_boolean())
                    return Bad("\"trace\": \"" + key + "\" is not true or false");
                (key == "useVectors" ? m_p.useVectors : m_p.followJumpTables) = value.get<bool>();
            } else {
                return Bad("\"trace\": unknown member \"" + key + "\"");
            }
        }
        return true;
    }

    // An address text as an image offset inside the ROM; `where()` names
    // it in a message.
    template <class Where>
    bool Place(const std::string& text, Where where, uint32_t* offset, uint32_t* bus = nullptr) {
        // Two spellings are taken. "@3F8000" is an image offset in hexadecimal; "C0:8000" is a bus
        // address of exactly 7 characters, bank 0xC0 and address 0x8000, joined to 0xC08000 and
        // translated by the map. `*offset` ends up below the image size in both cases.
        uint32_t value;
        if (text.size() > 1 && text[0] == '@') {
            if (!ParseHex(std::string_view(text).substr(1), 0xFFFFFFFFu, &value))
                return Bad(where() + ": '" + text +
                           "' is not an address (\"C0:8000\" or \"@3F8000\")");
            if (value >= m_p.rom.imageSize)
                return Bad(where() + " " + text + " lies outside the ROM (" +
                           std::to_string(m_p.rom.imageSize) + " bytes)");
            *offset = value;
            // An offset may have no bus address under the map; `*bus` is then 0xFFFFFFFF, the
            // value EntryBus() and ProjectAddressText() test for.
            if (bus)
                *bus = RomOffsetToBus(m_p.map, value);
            return true;
        }
        uint32_t bank, address;
        if (text.size() != 7 || text[2] != ':' ||
            !ParseHex(std::string_view(text).substr(0, 2), 0xFF, &bank) ||
            !ParseHex(std::string_view(text).substr(3), 0xFFFF, &address))
            return Bad(where() + ": '" + text + "' is not an address (\"C0:8000\" or \"@3F8000\")");
        if (!BusToRomOffset(m_p.map, bank << 16 | address, m_p.rom.imageSize, offset))
            return Bad(where() + " " + text + " lies outside the ROM (not ROM under the " +
                       RomMapName(m_p.map) + " map, or beyond its " +
                       std::to_string(m_p.rom.imageSize) + " bytes)");
        // The bus address is handed back as typed, not recomputed from the offset, so an entry
        // given through a mirror keeps its bank.
        if (bus)
            *bus = bank << 16 | address;
        return true;
    }

    // An object of address -> string, each through `take`, then sorted by
    // offset with no offset twice.
    template <class Item, class Take>
    bool Keyed(Json& doc, const char* key, const char* what, std::vector<Item>* items, Take take) {
        // Emptied first, so a collection missing from the file reads as an empty one.
        items->clear();
        if (!doc.contains(key))
            return true;
        auto taken = std::find_if(m_keyed.begin(), m_keyed.end(),
                                  [&](const auto& k) { return k.first == key; });
        // PlacedDocument leaves null in the document for a collection it set aside. A null written
        // in the file itself looks the same there but has no list in m_keyed, so both conditions
        // are needed to refuse it.
        if (!doc[key].is_null() || taken == m_keyed.end())
            return Bad(std::string("\"") + key + "\" is not an object");
        items->reserve(taken->second.size());
        // The values are moved out of the list, so a collection can be read only once.
        for (KeyedMember& member : taken->second) {
            const std::string& address = member.address;
            Item item;
            auto where = [&] { return std::string(what) + " at " + address; };
            uint32_t bus = 0;
            // The message says "label address" here and "label at ..." further down, since at this
            // point the address itself may be what is wrong.
            if (!Place(
                    address, [&] { return std::string(what) + " address"; }, &item.offset, &bus))
                return false;
            // Compiled only for items that have a `bus` member; the others are placed by offset
            // alone.
            if constexpr (requires { item.bus; })
                item.bus = bus;
            if (!member.isString)
                return Bad(where() + " is not a string");
            if (!take(where, std::move(member.value), &item))
                return false;
            items->push_back(std::move(item));
        }
        // Sorting puts equal offsets side by side, so comparing neighbours finds every duplicate.
        // The comparison is by offset, not by text: "@10" and "@000010" are both offset 16 and are
        // refused as one place given twice.
        std::stable_sort(items->begin(), items->end(),
                         [](const Item& a, const Item& b) { return a.offset < b.offset; });
        for (size_t i = 1; i < items->size(); ++i)
            if ((*items)[i].offset == (*items)[i - 1].offset)
                return Bad(std::string(what) + " at " +
                           ProjectAddressText(m_p.map, (*items)[i].offset) +
                           " is given twice (also through a mirror)");
        return true;
    }

    bool Places(Json& doc) {
        // Shared by entries and width overrides. An empty text passes and means that no width is
        // given, which is allowed for an entry; overrides are checked for it below.
        auto widths = [this](auto where, std::string&& text, auto* w) {
            return ParseWidthsText(text, &w->widths) ||
                   Bad(where() + ": '" + text +
                       "' is not widths (\"m8x16\", \"m8\", \"x16\", \"\")");
        };
        if (!Keyed(doc, "entries", "entry", &m_p.entries, widths) ||
            !Keyed(doc, "widths", "width override", &m_p.widthOverrides, widths))
            return false;
        for (const ProjectWidths& w : m_p.widthOverrides)
            if (w.widths.m < 0 && w.widths.x < 0)
                return Bad("width override at " + ProjectAddressText(m_p.map, w.offset) +
                           " gives no width");
        if (!Keyed(doc, "labels", "label", &m_p.labels,
                   [this](auto where, std::string&& name, ProjectLabel* l) {
                       l->name = std::move(name);
                       return IsCa65Name(l->name) ||
                              Bad(where() + ": '" + l->name + "' is not a name ca65 accepts");
                   }))
            return false;
        // Sorts pointers rather than the labels, which must stay in offset order. The pointers
        // hold because m_p.labels does not change until the check is done. Names are compared with
        // their case, so "Loop" and "loop" are two labels.
        std::vector<const ProjectLabel*> byName;
        for (const ProjectLabel& l : m_p.labels)
            byName.push_back(&l);
        std::sort(byName.begin(), byName.end(),
                  [](const ProjectLabel* a, const ProjectLabel* b) { return a->name < b->name; });
        for (size_t i = 1; i < byName.size(); ++i)
            if (byName[i]->name == byName[i - 1]->name)
                return Bad("label '" + byName[i]->name + "' names both " +
                           ProjectAddressText(m_p.map, byName[i - 1]->offset) + " and " +
                           ProjectAddressText(m_p.map, byName[i]->offset));
        if (!Keyed(doc, "comments", "comment", &m_p.comments,
                   [](auto, std::string&& text, ProjectComment* c) {
                       c->text = std::move(text);
                       return true;
                   }))
            return false;
        return Marks(doc);
    }

    bool Marks(const Json& doc) {
        m_p.marks.clear();
        if (!doc.contains("marks"))
            return true;
        const Json& marks = doc["marks"];
        if (!marks.is_array())
            return Bad("\"marks\" is not an array");
        for (const Json& m : marks) {
            // Counts from 1 in file order: a mark is appended only after it has passed, so the
            // size is the number of marks before this one.
            const std::string where = "mark " + std::to_string(m_p.marks.size() + 1);
            if (!m.is_object())
                return Bad(where + " is not an object");
            ProjectMark mark;
            uint32_t last = 0;
            const Json* kind = Member(m, "kind", where.c_str());
            const Json* first = Member(m, "first", where.c_str());
            const Json* lastText = Member(m, "last", where.c_str());
            if (!kind || !first || !lastText)
                return false;
            // Compares JSON values, so a kind that is not a string simply matches none of the
            // names and is shown as written in the message.
            const auto* name = std::find_if(std::begin(MARK_KINDS), std::end(MARK_KINDS),
                                            [&](const char* k) { return *kind == k; });
            if (name == std::end(MARK_KINDS))
                return Bad(where + ": kind " + kind->dump() +
                           " is none of code, data, words, longs, text");
            mark.kind = ProjectMark::Kind(name - std::begin(MARK_KINDS));
            if (!first->is_string() || !lastText->is_string())
                return Bad(where + ": \"first\" and \"last\" are addresses (\"C0:8000\")");
            if (!Place(
                    first->get<std::string>(), [&] { return where + " first byte"; },
                    &mark.start) ||
                !Place(
                    lastText->get<std::string>(), [&] { return where + " last byte"; }, &last))
                return false;
            // Compares image offsets, not the addresses as written: under a map their order can
            // differ.
            if (last < mark.start)
                return Bad(where + " ends at " + lastText->get<std::string>() +
                           ", before its first byte " + first->get<std::string>());
            // The file names the last byte, the project holds the offset behind it. "@10" to "@1F"
            // gives start 16 and end 32, a mark of 16 bytes. The sum cannot overflow, because
            // `last` is below an image size that itself fits 32 bits.
            mark.end = last + 1;
            for (const auto& [key, value] : m.items()) {
                if (key == "widths") {
                    if (!value.is_string() ||
                        !ParseWidthsText(value.get<std::string>(), &mark.widths))
                        return Bad(where + ": \"widths\" is not widths (\"m8x16\")");
                } else if (key != "kind" && key != "first" && key != "last") {
                    return Bad(where + ": unknown member \"" + key + "\"");
                }
            }
            m_p.marks.push_back(mark);
        }
        // The marks may stand in any order in the file. They are sorted only now, so that the
        // messages above can count them as written.
        std::stable_sort(
            m_p.marks.begin(), m_p.marks.end(),
            [](const ProjectMark& a, const ProjectMark& b) { return a.start < b.start; });
        // Marks may touch but not overlap: 16 to 32 followed by 32 to 40 passes, as 32 is not
        // below 32. Neighbours are enough, since no mark is empty and they are sorted by start.
        for (size_t i = 1; i < m_p.marks.size(); ++i)
            if (m_p.marks[i].start < m_p.marks[i - 1].end)
                return Bad("the marks at " + ProjectAddressText(m_p.map, m_p.marks[i - 1].start) +
                           " and " + ProjectAddressText(m_p.map, m_p.marks[i].start) + " overlap");
        return true;
    }

    std::string m_file;
    Project& m_p;
    KeyedMembers& m_keyed;
    ProjectProblem m_problem;
};

} // namespace

const char* RomMapName(RomMap map) {
    return MemoryMapOf(map).Name();
}

// A dot counts as the start of an extension only inside the file name and not as its first
// character. "dir/game.sfc" loses ".sfc"; "/roms.d/game" has its last dot at 5, before the name at
// 8, so the whole path is kept; so is ".hidden".
std::string ProjectPathFor(const std::string& romPath) {
    const size_t slash = romPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = romPath.rfind('.');
    const bool extension = dot != std::string::npos && dot > nameStart;
    return (extension ? romPath.substr(0, dot) : romPath) + PROJECT_EXTENSION;
}

// The CRC starts behind the copier header, so the same image gives the same size and CRC with and
// without one.
RomIdentity IdentifyRom(const RomBytes& rom) {
    RomIdentity id;
    id.copierHeader = uint32_t(rom.base);
    id.imageSize = uint32_t(rom.End());
    id.crc32 = Crc32Update(0, rom.buffer + rom.base, id.imageSize);
    return id;
}

std::string IdentityText(const RomIdentity& id) {
    return std::to_string(id.imageSize) + " bytes, CRC32 " + Hex(id.crc32, 8) + ", " +
           (id.copierHeader ? "a copier header of " + std::to_string(id.copierHeader) + " bytes"
                            : std::string("no copier header"));
}

// A value beyond the table gives "data" instead of reading past the array's end.
const char* MarkKindName(ProjectMark::Kind kind) {
    return kind < std::size(MARK_KINDS) ? MARK_KINDS[kind] : "data";
}

// The collections are compared element by element, so the same labels in another order make a
// different project. Reader sorts what it reads by offset; code that edits a project should keep
// that order.
bool Project::operator==(const Project& o) const {
    return rom == o.rom && map == o.map && defaultWidths.m == o.defaultWidths.m &&
           defaultWidths.x == o.defaultWidths.x && followJumpTables == o.followJumpTables &&
           useVectors == o.useVectors && entries == o.entries && labels == o.labels &&
           comments == o.comments && marks == o.marks && widthOverrides == o.widthOverrides;
}

Project NewProject(const RomBytes& rom, RomMap map) {
    Project project;
    project.rom = IdentifyRom(rom);
    project.map = map;
    return project;
}

// A negative width is not given, 0 is 16 bits and any other value is 8 bits: m 1 and x 0 give
// "m8x16", and two negative ones give an empty text.
std::string WidthsText(TraceWidths widths) {
    std::string text;
    if (widths.m >= 0)
        text += widths.m ? "m8" : "m16";
    if (widths.x >= 0)
        text += widths.x ? "x8" : "x16";
    return text;
}

// Takes the parts in either order and either case, each at most once. "X16m8" sets x to 0 and
// drops 3 characters, then sets m to 1 and drops 2. `*widths` is written only when the whole text
// has been used up.
bool ParseWidthsText(std::string_view text, TraceWidths* widths) {
    TraceWidths w;
    while (!text.empty()) {
        const char which = char(text[0] | 0x20);
        int8_t* slot = which == 'm' ? &w.m : which == 'x' ? &w.x : nullptr;
        int8_t value = text.substr(1, 2) == "16" ? 0 : text.substr(1, 1) == "8" ? 1 : -1;
        // `slot` is tested before it is read through. A slot that is no longer negative was
        // already set by an earlier part, so "m8m16" is refused.
        if (!slot || value < 0 || *slot >= 0)
            return false;
        *slot = value;
        text.remove_prefix(value == 0 ? 3 : 2);
    }
    *widths = w;
    return true;
}

// An offset that no bus address reaches under the map is written as "@" and at least 6 digits.
// Place() reads both forms.
std::string ProjectAddressText(RomMap map, uint32_t offset) {
    const uint32_t bus = RomOffsetToBus(map, offset);
    return bus == 0xFFFFFFFFu ? "@" + Hex(offset, 6) : BusAddressText(bus);
}

// `bus` is kept only while it still leads to `offset`. After a change of map it may lead to
// another byte or to none, and the map's own address for the offset takes its place. `at` is read
// only when the translation succeeded.
uint32_t EntryBus(RomMap map, uint32_t bus, uint32_t offset, uint32_t imageSize) {
    uint32_t at;
    if (bus != 0xFFFFFFFFu && BusToRomOffset(map, bus, imageSize, &at) && at == offset)
        return bus;
    return RomOffsetToBus(map, offset);
}

// The address of an entry: the bus address it is entered by, where that
// still names its byte under the map.
static std::string EntryAddressText(RomMap map, const ProjectEntry& entry, uint32_t imageSize) {
    const uint32_t bus = EntryBus(map, entry.bus, entry.offset, imageSize);
    return bus == 0xFFFFFFFFu ? "@" + Hex(entry.offset, 6) : BusAddressText(bus);
}

// Reader refuses members it does not know, so a member added here must be added to its checks too.
// The fixed order and the single line per item keep the differences between two saved files small.
std::string WriteProjectText(const Project& p) {
    std::string out;
    out += "{\n";
    out += "  \"format\": \"" + std::string(FORMAT_NAME) + "\",\n";
    out += "  \"version\": " + std::to_string(PROJECT_VERSION) + ",\n";
    out += "  \"rom\": {\"size\": " + std::to_string(p.rom.imageSize) + ", \"crc32\": \"" +
           Hex(p.rom.crc32, 8) + "\", \"copierHeader\": " + std::to_string(p.rom.copierHeader) +
           "},\n";
    out += "  \"map\": \"" + std::string(RomMapName(p.map)) + "\",\n";
    // Both default widths must be set: with one of them negative WidthsText() leaves it out, and
    // TraceOptions() would refuse the file.
    out += "  \"trace\": {\"defaultWidths\": \"" + WidthsText(p.defaultWidths) +
           "\", \"followJumpTables\": " + (p.followJumpTables ? "true" : "false") +
           ", \"useVectors\": " + (p.useVectors ? "true" : "false") + "},\n";
    // One member per line: "name": {\n  "C0:8000": VALUE,\n ... }.
    auto keyed = [&](const char* name, const auto& items, auto value, bool last) {
        out += std::string("  \"") + name + "\": {";
        // The comma stands before each item but the first, so none trails behind the last one,
        // which JSON would not allow. Without items the result is "{}" on one line.
        for (size_t i = 0; i < items.size(); ++i) {
            std::string address;
            if constexpr (requires { items[i].bus; })
                address = EntryAddressText(p.map, items[i], p.rom.imageSize);
            else
                address = ProjectAddressText(p.map, items[i].offset);
            out += std::string(i ? ",\n    \"" : "\n    \"") + address + "\": " + value(items[i]);
        }
        out += items.empty() ? "}" : "\n  }";
        out += last ? "\n" : ",\n";
    };
    auto widths = [](const auto& w) { return "\"" + WidthsText(w.widths) + "\""; };
    keyed("entries", p.entries, widths, false);
    keyed(
        "labels", p.labels, [](const ProjectLabel& l) { return Quoted(l.name); }, false);
    keyed(
        "comments", p.comments, [](const ProjectComment& c) { return Quoted(c.text); }, false);
    out += "  \"marks\": [";
    for (size_t i = 0; i < p.marks.size(); ++i) {
        const ProjectMark& m = p.marks[i];
        // Turns the end back into the last byte, as Marks() expects: end 32 is written as the
        // address of offset 31. A mark must therefore cover at least one byte.
        out += std::string(i ? ",\n    " : "\n    ") + "{\"kind\": \"" + MarkKindName(m.kind) +
               "\", \"first\": \"" + ProjectAddressText(p.map, m.start) + "\", \"last\": \"" +
               ProjectAddressText(p.map, m.end - 1) + "\"";
        if (m.kind == ProjectMark::CODE)
            out += ", \"widths\": \"" + WidthsText(m.widths) + "\"";
        out += "}";
    }
    out += p.marks.empty() ? "],\n" : "\n  ],\n";
    keyed("widths", p.widthOverrides, widths, true);
    out += "}\n";
    return out;
}

namespace {

// The library's document builder, keeping where an error stood (a syntax
// error and a number too large for any type alike), and taking the
// members of the collections kept by address aside (KeyedMember): in the
// document such a collection stands as null.
struct PlacedDocument : nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    // The `true` makes the base class throw on an error, which ParseProject() relies on.
    // sax_parse() is a template over the handler's type, so the members below hide the base's
    // without being virtual, and each must pass on what it does not take.
    PlacedDocument(Json& doc, KeyedMembers* keyed) : Base(doc, true), m_keyed(*keyed) {}
    size_t position = 0; // 0-based, of the first byte of the token refused

    template <class Exception>
    bool parse_error(size_t at, const std::string& token, const Exception& error) {
        // `at` counts the bytes read, up to the one refused; a number too
        // large is named from its first digit.
        const size_t back =
            std::is_same_v<Exception, nlohmann::detail::out_of_range> ? token.size() : size_t(1);
        // Set before the call below, because that call throws. A refused number "1e999" with `at`
        // 15 gives 10, its first digit; a syntax error goes back one byte.
        position = at >= back ? at - back : 0;
        return Base::parse_error(at, token, error);
    }

    bool key(std::string& name) {
        // At depth 2 the key is an address of the collection; deeper keys belong to a value that
        // is refused anyway.
        if (m_taking) {
            if (m_depth == 2)
                m_member.address = std::move(name);
            return true;
        }
        m_keyedNext =
            m_depth == 1 && std::find(std::begin(KEYED), std::end(KEYED), name) != std::end(KEYED);
        if (m_keyedNext)
            m_name = name;
        // Also called for a collection that is set aside, so that the base class has a member
        // ready for the null that end_object() puts there.
        return Base::key(name);
    }
    bool start_object(std::size_t size) {
        if (m_depth == 1 && m_keyedNext) {
            // The collection's members go aside, from the next key on.
            auto found = std::find_if(m_keyed.begin(), m_keyed.end(),
                                      [&](const auto& k) { return k.first == m_name; });
            if (found == m_keyed.end())
                found = m_keyed.insert(m_keyed.end(), {m_name, {}});
            // A collection given twice starts afresh, so the last one counts, as it does for other
            // members of the document.
            found->second.clear();
            // Points into an element of m_keyed. A later insertion could move that element, but
            // insertions happen only just above, before the pointer is set anew.
            m_list = &found->second;
            m_taking = true;
            ++m_depth;
            return true;
        }
        m_keyedNext = false;
        // The depth rises exactly once on either path: Taken(false) counts the object itself when
        // it takes it.
        return Taken(false) || (++m_depth, Base::start_object(size));
    }
    // The depth drops first, so 1 means that the collection itself has closed. The end of an
    // object nested in one of its values leaves a depth of 2 or more and is swallowed.
    bool end_object() {
        --m_depth;
        if (m_taking && m_depth == 1) {
            m_taking = false;
            m_keyedNext = false;
            return Base::null(); // the collection's place in the document
        }
        return m_taking || Base::end_object();
    }
    bool start_array(std::size_t size) {
        // A collection written as an array is not set aside; it goes into the document, where
        // Keyed() refuses it as not being an object.
        m_keyedNext = false;
        return Taken(false) || (++m_depth, Base::start_array(size));
    }
    bool end_array() {
        --m_depth;
        return m_taking || Base::end_array();
    }
    bool string(std::string& value) {
        if (m_taking) {
            // Completes the member begun by the last key. Strings nested deeper are dropped, since
            // the value holding them was already recorded as not a string.
            if (m_depth == 2) {
                m_member.value = std::move(value);
                m_member.isString = true;
                m_list->push_back(std::move(m_member));
                m_member = {};
            }
            return true;
        }
        m_keyedNext = false;
        return Base::string(value);
    }
    bool null() { return Taken(true) || (m_keyedNext = false, Base::null()); }
    bool boolean(bool value) { return Taken(true) || (m_keyedNext = false, Base::boolean(value)); }
    bool number_integer(Json::number_integer_t value) {
        return Taken(true) || (m_keyedNext = false, Base::number_integer(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return Taken(true) || (m_keyedNext = false, Base::number_unsigned(value));
    }
    bool number_float(Json::number_float_t value, const std::string& text) {
        return Taken(true) || (m_keyedNext = false, Base::number_float(value, text));
    }

private:
    // Inside a collection taken aside: a member whose value is not a string
    // is kept as such (the reader refuses it by its address); a value nested
    // deeper is passed over. False outside one. `scalar`: the event is a
    // value, not the start of an object or array.
    bool Taken(bool scalar) {
        // For "C0:8000": [1, "a"] the array's start at depth 2 records one member that is not a
        // string and raises the depth to 3. The 1 and the "a" are then passed over, and
        // end_array() returns to 2.
        if (!m_taking)
            return false;
        if (m_depth == 2) {
            m_member.isString = false;
            m_list->push_back(std::move(m_member));
            m_member = {};
        }
        if (!scalar)
            ++m_depth;
        return true;
    }

    KeyedMembers& m_keyed;
    // The list being filled; meaningful only while m_taking is true.
    std::vector<KeyedMember>* m_list = nullptr;
    KeyedMember m_member;
    std::string m_name;
    // Open objects and arrays, those set aside included: 1 inside the top-level object, 2 inside a
    // collection.
    int m_depth = 0;
    bool m_keyedNext = false; // the value of a top-level collection kept by address is next
    bool m_taking = false;
};

} // namespace

// `*project` is written only when everything has passed, so a failed read leaves the caller's
// project as it was.
ProjectProblem ParseProject(std::string_view text, const std::string& fileName, Project* project) {
    Json doc;
    KeyedMembers keyed;
    PlacedDocument builder(doc, &keyed);
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& e) {
        ProjectProblem problem;
        problem.kind = ProjectProblem::SYNTAX;
        LineAndColumn(text, builder.position, &problem.line, &problem.column);
        // The library's text after its "[json.exception...] parse error at
        // line L, column C: " prefix, which counts differently.
        std::string what = e.what();
        const size_t colon = what.find(": ", what.find("] "));
        what = colon != std::string::npos ? what.substr(colon + 2)
                                          : what.substr(std::min(what.find("] ") + 2, what.size()));
        problem.message = "project '" + fileName + "': not valid JSON at line " +
                          std::to_string(problem.line) + ", column " +
                          std::to_string(problem.column) + ": " + what;
        return problem;
    }
    Project read;
    Reader reader(fileName, &read, &keyed);
    if (!reader.Read(doc))
        return reader.Problem();
    *project = std::move(read);
    return {};
}

ProjectProblem ReadProjectFile(const std::string& path, Project* project) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        ProjectProblem problem;
        problem.kind = ProjectProblem::FILE;
        problem.message = "cannot read the project '" + path + "': " + reason;
        return problem;
    }
    // The view refers to `bytes` without copying it, which is enough because the vector lives
    // until the parse has returned.
    return ParseProject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        path, project);
}

ProjectProblem CheckProjectRom(const Project& project, const RomBytes& rom,
                               const std::string& fileName) {
    const RomIdentity actual = IdentifyRom(rom);
    // The copier header is left out of the comparison: a project made from a file with one also
    // fits the same image without it.
    if (actual.imageSize == project.rom.imageSize && actual.crc32 == project.rom.crc32)
        return {};
    ProjectProblem problem;
    problem.kind = ProjectProblem::OTHER_ROM;
    problem.expected = project.rom;
    problem.actual = actual;
    problem.message = "project '" + fileName + "' was made for another ROM: it names " +
                      IdentityText(project.rom) + "; this ROM has " + IdentityText(actual);
    return problem;
}

// Asks whether writing to `path` would destroy something. A project that can be read may be
// overwritten, whichever ROM it names; one of a later version counts as unreadable and is
// protected. The kind and position of the problem are kept and only its message is wrapped.
ProjectProblem CheckProjectTarget(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {}; // missing: nothing to lose (a folder that is not there fails the write)
    Project existing;
    ProjectProblem problem = ReadProjectFile(path, &existing);
    if (problem)
        problem.message = "'" + path +
                          "' exists and is not a project this program can read, so writing "
                          "would lose it (" +
                          problem.message + ")";
    return problem;
}

// Does not look at what already stands at `path`; that is CheckProjectTarget()'s part and has to
// be asked before.
bool WriteProjectFile(const std::string& path, const Project& project, std::string* error) {
    const std::string text = WriteProjectText(project);
    CSafeFileWriter writer;
    // The steps must run in this order, and the || stops at the first that fails, so
    // writer.Error() is asked right after that step.
    if (!writer.Open(path.c_str(), text.size()) || !writer.Write(text.data(), text.size()) ||
        !writer.Commit()) {
        *error = "cannot write the project '" + path + "': " + writer.Error();
        return false;
    }
    return true;
}
