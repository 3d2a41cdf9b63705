/*
 * Turns outside input into image offsets and session data, passing back a message on failure. Log
 * and label files go through the same steps: read the whole file, parse it, and stop at the first
 * stage that fails, before the session or the label list is touched. Label addresses and typed
 * entries both pass through the session's map and image size, so the ROM must be loaded first.
 */
#include "SessionInputs.h"

#include "TraceFiles.h"
#include "WholeFile.h"
#include "trace/RamImage.h"

bool ResolveEntry(const Session& session, uint32_t value, bool isOffset, uint32_t* offset,
                  uint32_t* bus, std::string* why) {
    const RomMap map = session.Map();
    const uint32_t size = session.ImageSize();
    const std::string mapName = RomMapName(map);
    if (isOffset) {
        // Offsets count from zero: in a 65536-byte image 65535 passes and 65536 is refused.
        if (value >= size) {
            *why = "lies beyond the ROM image (" + std::to_string(size) + " bytes)";
            return false;
        }
        *offset = value;
        *bus = RomOffsetToBus(map, value);
        // By now `offset` is already written, so callers may use the outputs only after a true
        // result.
        if (*bus == 0xFFFFFFFFu) {
            *why = "is a byte the " + mapName + " map does not show";
            return false;
        }
        return true;
    }
    // The address is kept as given, so a mirror stays that mirror. On failure, a second lookup
    // with the size limit lifted tells an address past the ROM's end from one that is not ROM.
    if (BusToRomOffset(map, value, size, offset)) {
        *bus = value;
        return true;
    }
    *why = "is not ROM under the " + mapName + " map" +
           (trace::IsWorkRam(value)                            ? " (it is RAM)"
            : BusToRomOffset(map, value, 0xFFFFFFFFu, nullptr) ? " (it lies beyond the ROM's end)"
                                                               : "");
    return false;
}

bool LoadLogFile(Session& session, const std::string& path, std::string* error) {
    std::vector<uint8_t> file, flags;
    std::string reason;
    if (!ReadWholeFile(path, &file, &reason) || !ReadCdl(file, session.Rom(), &flags, &reason)) {
        *error = "code/data log '" + path + "': " + reason;
        return false;
    }
    session.SetLog(std::move(flags));
    return true;
}

bool ReadLabelsFile(const Session& session, const std::string& path,
                    std::vector<TraceLabel>* labels, std::vector<std::string>* errors,
                    std::vector<std::string>* notes) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        errors->push_back("cannot read labels '" + path + "': " + reason);
        return false;
    }
    SymbolFile symbols = ReadSymbolFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    errors->insert(errors->end(), symbols.errors.begin(), symbols.errors.end());
    // One bad line rejects the whole file.
    if (!symbols.errors.empty())
        return false;
    notes->insert(notes->end(), symbols.notes.begin(), symbols.notes.end());
    std::vector<TraceLabel> named = RomLabelsOf(session, std::move(symbols.labels));
    labels->insert(labels->end(), std::make_move_iterator(named.begin()),
                   std::make_move_iterator(named.end()));
    return true;
}

std::vector<TraceLabel> RomLabelsOf(const Session& session, std::vector<SymbolLabel> symbols) {
    std::vector<TraceLabel> labels;
    for (SymbolLabel& label : symbols) {
        uint32_t offset;
        // Names for two mirrors of one byte both stay, with equal offsets.
        if (BusToRomOffset(session.Map(), label.bus, session.ImageSize(), &offset))
            labels.push_back({offset, std::move(label.name)});
    }
    return labels;
}
