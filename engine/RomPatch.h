// Patch files for ROM images: IPS and BPS, read, applied and made from a
// clean and a modified ROM. Pure transforms of byte strings; the callers
// read and write the files.
//
// Copier headers are treated as the common patchers treat them: a BPS patch
// describes the ROM without the 512-byte copier header of a .sfc or .smc
// file, which is kept as it stands when the patch is applied; an IPS patch
// addresses the file as it stands, header included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum class PatchFormat { Unknown, Ips, Bps };

// The format that a patch's first bytes name ("PATCH", "BPS1").
PatchFormat DetectPatchFormat(const uint8_t* data, size_t size);
// The format that a file name's extension names (".ips", ".bps", in any
// case); Unknown for any other name.
PatchFormat PatchFormatOfName(const std::string& path);
const char* PatchFormatName(PatchFormat format); // "IPS", "BPS", "unknown"

constexpr uint32_t COPIER_HEADER_SIZE = 512;
// 512 when a file of this size carries a copier header (its size is 512
// above a multiple of 32 KiB), else 0.
uint32_t CopierHeaderOf(size_t fileSize);

// The copier header a BPS patch leaves out of a ROM file, by the rule of
// the common patchers: 512 bytes for a file named *.sfc or *.smc (in any
// case) that CopierHeaderOf finds one in (512 above a multiple of 32 KiB,
// with a ROM behind it); 0 for any other, whose file is taken as it stands.
uint32_t BpsCopierHeaderOf(const std::string& name, size_t fileSize);

// The biggest ROM the patch commands handle, in and out.
constexpr uint64_t PATCH_MAX_FILE_SIZE = 0x40000000; // 1 GiB

// ---- IPS ----------------------------------------------------------------

constexpr uint32_t IPS_EOF_OFFSET = 0x454F46; // "EOF" read as an offset
constexpr uint32_t IPS_MAX_OFFSET = 0xFFFFFF; // three bytes
constexpr uint32_t IPS_MAX_RECORD = 0xFFFF;   // two bytes

struct IpsRecord {
    uint32_t offset = 0;
    uint32_t length = 0; // bytes written
    bool runLength = false;
    uint8_t value = 0; // the repeated byte of a run-length record
    size_t dataAt = 0; // where a plain record's bytes stand in the patch
};

struct IpsInfo {
    std::vector<IpsRecord> records;
    bool truncates = false;
    uint32_t truncateSize = 0;
    uint64_t end = 0; // one past the highest byte that a record writes
};

// Reads an IPS patch's structure; false with the reason when it is none or
// is damaged (no "EOF", a record cut short, a run-length record of length
// 0, bytes after the truncation size).
bool ReadIps(const uint8_t* patch, size_t size, IpsInfo* info, std::string* error);
// The ROM with the patch applied: records write over the file (growing it,
// with zero bytes in any gap, when they pass its end), then the truncation
// size cuts it.
bool ApplyIps(const uint8_t* patch, size_t size, const Bytes& rom, Bytes* out, std::string* error);
// An IPS patch that turns `source` into `target`, of the fewest bytes its
// records can take: plain and run-length records, either of which may cover
// unchanged bytes where that saves a record, none starting at the offset
// that reads as "EOF"; and a truncation size when the target is shorter.
// False when a change lies beyond the 16 MiB an IPS can address.
bool CreateIps(const Bytes& source, const Bytes& target, Bytes* patch, std::string* error);
// Warnings about a ROM and an IPS patch that disagree about a copier header
// (records just past the end of a headerless ROM, a result whose size has
// another header than the ROM's). Empty when nothing looks amiss.
std::vector<std::string> IpsHeaderWarnings(const IpsInfo& info, size_t romSize);

// ---- BPS ----------------------------------------------------------------

enum BpsAction {
    BPS_SOURCE_READ = 0,
    BPS_TARGET_READ = 1,
    BPS_SOURCE_COPY = 2,
    BPS_TARGET_COPY = 3
};

struct BpsInfo {
    uint64_t sourceSize = 0;
    uint64_t targetSize = 0;
    std::string metadata;
    uint32_t sourceCrc = 0;
    uint32_t targetCrc = 0;
    uint32_t patchCrc = 0;         // stored
    uint32_t computedPatchCrc = 0; // of the bytes before it
    uint64_t actions[4] = {};      // count of each action
    uint64_t actionBytes[4] = {};  // target bytes each kind writes
};

// Reads a BPS patch's header, actions and checksums without a source. False
// with the reason when it is none, is cut short, or its actions do not
// write exactly the target size. The patch checksum is not judged here
// (see computedPatchCrc).
bool ReadBps(const uint8_t* patch, size_t size, BpsInfo* info, std::string* error);
// The target from `source` (no copier-header handling). Refuses a patch
// whose own checksum fails, a source of the wrong size or checksum, and an
// action that reads outside source, patch or target; `maxTarget` bounds the
// target size it will make.
bool ApplyBpsTo(const uint8_t* patch, size_t size, const uint8_t* source, size_t sourceSize,
                Bytes* target, std::string* error, uint64_t maxTarget = PATCH_MAX_FILE_SIZE);
// A BPS patch from `source` to `target` (no copier-header handling): source
// reads where the bytes stay in place, source and target copies found
// through a suffix array over both, target reads for the rest.
bool CreateBpsFrom(const uint8_t* source, size_t sourceSize, const uint8_t* target,
                   size_t targetSize, const std::string& metadata, Bytes* patch,
                   std::string* error);

// ---- ROMs ---------------------------------------------------------------

// Applies an IPS or BPS patch (by its magic) to a ROM file's bytes, copier
// headers as described above. A BPS is tried on the ROM behind the header
// that BpsCopierHeaderOf finds for `romName`, then (when that does not
// match) on the whole file. Warnings (the header disagreements of IPS) go
// to `warnings`; the ROM is untouched on failure.
bool ApplyPatchToRom(const Bytes& patch, const Bytes& rom, const std::string& romName, Bytes* out,
                     std::vector<std::string>* warnings, std::string* error);
// A patch of `format` from a clean to a modified ROM file. A BPS leaves
// out each file's copier header as BpsCopierHeaderOf finds it by the file's
// name (a warning tells when only one has one); an IPS compares the files
// as they stand.
bool CreatePatchFromRoms(PatchFormat format, const Bytes& clean, const std::string& cleanName,
                         const Bytes& modified, const std::string& modifiedName,
                         const std::string& metadata, Bytes* patch,
                         std::vector<std::string>* warnings, std::string* error);
// What a patch holds, as "key: value" lines each ended by a line feed. BPS:
// format, sizes, checksums (and whether the patch's own holds), metadata,
// the count of each action; IPS: format, records (plain and run-length),
// bytes written, highest offset written, truncation. False with the reason
// for a patch that cannot be read.
bool DescribePatch(const Bytes& patch, std::string* text, std::string* error);

// The CRC-32 that BPS uses (zlib's).
uint32_t PatchCrc32(const uint8_t* data, size_t size);
