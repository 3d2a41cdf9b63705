// What the window tells about a ROM it loaded: a one-line summary for the
// message line, and every fact of its internal header for "ROM Information".
#pragma once

#include <cstdint>
#include <string>

struct RomFacts {
    std::string summary; // "Loaded NAME: TITLE, LoROM FastROM, checksum ok, no copier header"
    std::string details; // lines, each ended by a line feed
};

// The facts of the file `name` (as the window shows names) whose `size`
// bytes are at `data`, the first `copierHeader` of them a copier's header.
// A file that is empty, that is text, or that holds no valid internal
// header is said to be so.
RomFacts DescribeRom(const std::string& name, const uint8_t* data, uint32_t size,
                     uint32_t copierHeader);
