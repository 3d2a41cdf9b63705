// Moving around the traced listing, free of the toolkit: the places visited
// (back and forward), what a "Go to" text names, and the searches for text
// in the rows and for bytes in the image.
#pragma once

#include "Decoder.h"
#include "RomHeader.h"
#include "RowSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The places left for another one, to go back to, and those gone back
// from, to go forward to again. Places are image offsets.
class PlaceHistory {
public:
    // Leaving `from` for a new place: `from` can be gone back to, and what
    // lay forward is forgotten.
    void Leave(uint32_t from);
    // From `current`, the last place left; `current` can be gone forward to.
    bool Back(uint32_t current, uint32_t* to);
    bool Forward(uint32_t current, uint32_t* to);
    bool CanGoBack() const { return !m_back.empty(); }
    bool CanGoForward() const { return !m_forward.empty(); }
    void Clear();

    static constexpr size_t LIMIT = 4096; // the oldest places are dropped beyond it

private:
    std::vector<uint32_t> m_back;
    std::vector<uint32_t> m_forward;
};

// The image offset that `text` names: a label's name (as `labelOffset`
// finds it, exactly or else ignoring case), else an address in
// `notation`: a file offset (decimal or hexadecimal as the notation
// writes them) or, under a map notation, a bus address of `map` through
// any of its mirrors ("C0/8000", "C0:8000", "$C08000", "c08000").
// False, with `error` saying why, when it names no byte of the image.
bool ParseGoTo(
    std::string_view text, unsigned notation, RomMap map, uint32_t romSize,
    const std::function<bool(std::string_view name, bool ignoreCase, uint32_t*)>& labelOffset,
    uint32_t* offset, std::string* error);

// The bytes of a hexadecimal text: pairs of digits, with or without blanks,
// commas or '$' between them ("A9 00 8D", "a9008d", "$A9,$00"). False when
// it holds anything else, an odd digit, or no byte.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* bytes);

// The first offset after `from` (forward) or before it (backward) where
// `bytes` stand in the image, going round the end; false when nowhere.
bool FindBytes(const RomBytes& rom, const std::vector<uint8_t>& bytes, uint32_t from, bool forward,
               uint32_t* at);

// The first row after `from` (forward) or before it whose text holds
// `needle`, ignoring case, going round the end; -1 when none does.
int FindRowText(const RowSource& rows, int from, std::string_view needle, bool forward);
