/*
 * Turns the bytes of a loaded file into two texts, a one-line summary and a longer detail text.
 * DescribeRom tests the cases in order and returns at the first that fits: an empty file, readable
 * text without a valid header, other bytes without a valid header, and last a ROM whose header was
 * read. Nothing is kept between calls.
 */
#include "RomFacts.h"

#include "FileNameText.h"
#include "MemoryMap.h"
#include "Notation.h"
#include "RomHeader.h"

#include <algorithm>
#include <string_view>

namespace {

// Whether the bytes read as text: valid UTF-8 without control characters
// other than tab, line feed, carriage return and form feed.
bool LooksLikeText(const uint8_t* data, uint32_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return false;
        // The step is the length of a whole sequence, so its later bytes are not tested as
        // characters of their own. A length of 0 has to end the loop here, as i would stand still.
        const size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string CopierHeaderText(uint32_t bytes) {
    return bytes == 0 ? "no copier header" : std::to_string(bytes) + "-byte copier header";
}

} // namespace

RomFacts DescribeRom(const std::string& name, const uint8_t* data, uint32_t size,
                     uint32_t copierHeader) {
    RomFacts facts;
    const std::string loaded = "Loaded " + name + ": ";
    if (size == 0) {
        facts.summary = loaded + "an empty file, no ROM header";
        facts.details = name + "\nAn empty file: no ROM header.\n";
        return facts;
    }
    RomHeaderInfo info;
    // Kept apart from headerValid, since a failed read and a header that was read but is not valid
    // are worded differently in the details.
    const bool read = ReadRomHeader(data, size, copierHeader, &info);
    // A text file of any size (its start is enough to tell) that holds no header.
    if ((!read || !info.headerValid) && LooksLikeText(data, std::min<uint32_t>(size, 1u << 16))) {
        facts.summary = loaded + "a text file, not a ROM (no header)";
        facts.details =
            name + "\nA text file, not a ROM image: no ROM header.\nsize: " + std::to_string(size) +
            "\n";
        return facts;
    }
    if (!read || !info.headerValid) {
        facts.summary = loaded + "no valid ROM header (" + std::to_string(size) + " bytes, " +
                        CopierHeaderText(copierHeader) + ")";
        facts.details = name + "\nNo valid internal header";
        facts.details += read ? " at either place.\n" : ": the image is too small to hold one.\n";
        facts.details += "size: " + std::to_string(size) +
                         "\ncopier-header: " + std::to_string(copierHeader) + "\n";
        return facts;
    }
    std::string title = RomTitleText(info);
    if (title.empty())
        title = "(no title)";
    // Here the size of the copier header comes from info, not from the parameter. The reset vector
    // is written in base 16 with width 4, so 0x8000 ends the line as "reset $8000".
    facts.summary = loaded + title + ", " + MemoryMapOf(info.map).Name() + " " +
                    RomSpeedName(info) + ", checksum " + (info.checksumOk ? "ok" : "wrong") + ", " +
                    CopierHeaderText(info.copierHeader) + ", reset $" +
                    std::string(FormatNumber(info.resetVector, 16, 4).view());
    facts.details = name + "\n" + FormatRomInfo(info);
    return facts;
}
