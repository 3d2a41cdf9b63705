// An abstract image of what traced code stores to RAM and to the registers:
// for each address, the constants stored there (8 or 16 bits wide, from an
// immediate, PEA or a store of zero) and the ROM tables whose words an
// indexed load copied there, each stored to the address itself or to the
// address plus an index register; and the ROM blocks that MVN or MVP copied
// into RAM. The trace follows jumps through RAM pointers and into RAM code
// with it; other processors' registers (the SA-1's vectors at $2203-$2208,
// say) are read back the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace trace {

// A value stored.
struct StoredValue {
    uint32_t value = 0;   // the constant, or the bus address of the table it came from
    uint8_t size = 1;     // bytes stored: 1 or 2
    bool table = false;   // a word of the table at `value`, picked by an index
    bool indexed = false; // stored at the address plus an index register

    bool operator==(const StoredValue&) const = default;
};

// The one address that names a byte of RAM or a register from every bank:
// the low 8 KiB of banks $00-$3F and $80-$BF as bank $7E, the registers
// ($2000-$5FFF) of those banks as bank $00; other addresses as they are.
uint32_t CanonicalRam(uint32_t bus);

// True for work RAM ($7E-$7F, and its low 8 KiB in the banks that show it):
// where code copied or written by the program runs.
bool IsWorkRam(uint32_t bus);

class RamImage {
public:
    // Records that code stores `v` at bus address `bus`. False where it
    // was known already, or where the address holds too many values to
    // follow (a value that changes at run time).
    bool Store(uint32_t bus, StoredValue v);
    // Records a block copy of `length` bytes from the ROM at `source` to
    // RAM at `destination` (bus addresses).
    void Copy(uint32_t destination, uint32_t source, uint32_t length);

    // The values stored at `bus` itself, without an index; null when none.
    const std::vector<StoredValue>* At(uint32_t bus) const;
    // The 16-bit words a pointer read at `bus` may hold (constants) and the
    // tables whose words it may hold. With `indexed`, the pointer is read at
    // `bus` plus an index: values stored at `bus` plus the same index count,
    // and so do direct stores to the words up to 256 bytes on.
    // With `changed`, only the words that a store at that address may have
    // made (a reader that saw the others before asks so).
    void Words(uint32_t bus, bool indexed, std::vector<uint32_t>* words,
               std::vector<uint32_t>* tables, uint32_t changed = ALL) const;
    static constexpr uint32_t ALL = 0xFFFFFFFFu;
    // The bytes that may stand at `bus`: constants stored there, and the low
    // byte of words stored there.
    void Bytes(uint32_t bus, std::vector<uint8_t>* bytes) const;
    // Where the byte at `bus` was copied from (the ROM bus address), if a
    // block copy put it there.
    bool CopiedFrom(uint32_t bus, uint32_t* source) const;

private:
    // Bytes pair up into words, so an address holds few of them; each word
    // comes from a store instruction of its own (an object's state routine,
    // set in as many places as the game has states), so many more count.
    static constexpr std::size_t MAX_BYTES = 16;
    static constexpr std::size_t MAX_WORDS = 1024;
    static bool Add(std::vector<StoredValue>* values, StoredValue v);
    std::map<uint32_t, std::vector<StoredValue>> m_direct;  // canonical address -> values
    std::map<uint32_t, std::vector<StoredValue>> m_indexed; // base address -> values
    struct Block {
        uint32_t destination, source, length;
    };
    std::vector<Block> m_copies;
};

} // namespace trace
