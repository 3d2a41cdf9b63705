/*
 * Keeps the trail of places left and turns typed text into an image offset or a row. PlaceHistory
 * moves offsets between two stacks; it does not store the current place, so the caller hands that
 * in on every step. ParseGoTo asks the label callback first and only then reads a number, as a bus
 * address or a file offset by the notation. ParseHexBytes makes the byte list that FindBytes
 * takes. Both searches test their starting place last, so one repeated from its last hit moves on
 * to the next.
 */
#include "TracedNavigation.h"

#include "HexDigit.h"
#include "MemoryMap.h"
#include "Notation.h"

#include <algorithm>
#include <cctype>
#include <cstring>

void PlaceHistory::Leave(uint32_t from) {
    // A place left twice running is stored once, so one step back gets past it.
    if (m_back.empty() || m_back.back() != from)
        m_back.push_back(from);
    // Back and Forward only shift an entry from one stack to the other, so trimming here bounds
    // both together.
    if (m_back.size() > LIMIT)
        m_back.erase(m_back.begin());
    m_forward.clear();
}

bool PlaceHistory::Back(uint32_t current, uint32_t* to) {
    if (m_back.empty())
        return false;
    *to = m_back.back();
    m_back.pop_back();
    m_forward.push_back(current);
    return true;
}

bool PlaceHistory::Forward(uint32_t current, uint32_t* to) {
    if (m_forward.empty())
        return false;
    *to = m_forward.back();
    m_forward.pop_back();
    m_back.push_back(current);
    return true;
}

void PlaceHistory::Clear() {
    m_back.clear();
    m_forward.clear();
}

namespace {

std::string_view Trimmed(std::string_view text) {
    // isspace is undefined for a negative char, hence the casts.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The digits of `text` in `radix` with the separators an address is
// written with ('/', ':', a leading '$' or "0x") left out; false for any
// other character, no digit, or more than 8 digits.
bool ReadAddressNumber(std::string_view text, int radix, uint32_t* value) {
    if (radix == 16) {
        if (!text.empty() && text.front() == '$')
            text.remove_prefix(1);
        else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            text.remove_prefix(2);
    }
    uint64_t number = 0;
    int digits = 0;
    for (char c : text) {
        if (radix == 16 && (c == '/' || c == ':'))
            continue;
        const int d = HexDigitValue(c);
        // Separators were skipped above, so "C0/8000" counts six digits and gives C08000. Eight
        // hexadecimal digits just fill 32 bits; leading zeros count too.
        if (d < 0 || d >= radix || ++digits > 8)
            return false;
        number = number * uint64_t(radix) + uint64_t(d);
    }
    if (digits == 0 || number > UINT32_MAX)
        return false;
    *value = uint32_t(number);
    return true;
}

} // namespace

bool ParseGoTo(std::string_view text, unsigned notation, RomMap map, uint32_t romSize,
               const std::function<bool(std::string_view, bool, uint32_t*)>& labelOffset,
               uint32_t* offset, std::string* error) {
    text = Trimmed(text);
    if (text.empty()) {
        *error = "Type an address or a label's name";
        return false;
    }
    // A label wins over an address: one named C000 is found before the number C000. An empty
    // function skips the labels.
    if (labelOffset && (labelOffset(text, false, offset) || labelOffset(text, true, offset)))
        return true;
    const bool bus = notation == OFFSET_HIROM || notation == OFFSET_LOROM;
    uint32_t number = 0;
    if (!ReadAddressNumber(text, notation == OFFSET_DECIMAL ? 10 : 16, &number)) {
        *error = "No label and no address: " + std::string(text);
        return false;
    }
    if (bus) {
        // The map is asked about 24 bits only, so the second test refuses longer numbers: 1C08000
        // would otherwise pass as C08000.
        if (!BusToRomOffset(map, number & 0xFFFFFF, romSize, offset) || number > 0xFFFFFF) {
            *error = "Not an address of the ROM: " + std::string(text);
            return false;
        }
        return true;
    }
    if (number >= romSize) {
        *error = "Beyond the ROM's end: " + std::string(text);
        return false;
    }
    *offset = number;
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // The first digit of a pair, or -1 between bytes. In "$A9" the '$' is skipped, A is held as
    // 10, and 9 completes 10 * 16 + 9 = 169.
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '$') {
            if (high >= 0)
                return false; // a lone digit
            continue;
        }
        const int d = HexDigitValue(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            bytes->push_back(uint8_t(high * 16 + d));
            high = -1;
        }
    }
    // On false, `bytes` may still hold the pairs read before the failure.
    return high < 0 && !bytes->empty();
}

bool FindBytes(const RomBytes& rom, const std::vector<uint8_t>& bytes, uint32_t from, bool forward,
               uint32_t* at) {
    const uint64_t end = rom.End();
    // Keeps the subtraction below from wrapping and `starts` at 1 or more, as the modulo needs.
    if (bytes.empty() || !rom.buffer || bytes.size() > end)
        return false;
    const uint8_t* image = rom.buffer + rom.base;
    const uint64_t starts = end - bytes.size() + 1; // offsets a match can start at
    const uint64_t origin = std::min<uint64_t>(from, starts - 1);
    // With 10 starts and origin 3, backward visits 2 to 0, then 9 down to 3.
    for (uint64_t k = 1; k <= starts; ++k) {
        // Forward from + 1, ..., the last start, 0, ..., from; backward the other way.
        const uint64_t offset = forward ? (origin + k) % starts : (origin + starts - k) % starts;
        if (image[offset] == bytes[0] &&
            std::memcmp(image + offset, bytes.data(), bytes.size()) == 0) {
            *at = uint32_t(offset);
            return true;
        }
    }
    return false;
}

int FindRowText(const RowSource& rows, int from, std::string_view needle, bool forward) {
    const int count = rows.Count();
    if (count == 0 || needle.empty())
        return -1;
    std::string lower(needle);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto holds = [&](int row) {
        std::string text = rows.Text(row);
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text.find(lower) != std::string::npos;
    };
    from = std::clamp(from, 0, count - 1);
    for (int k = 1; k <= count; ++k) {
        // In C++ a negative remainder stays negative: from row 0 of 5, one step back gives -1, and
        // adding the count makes it 4.
        const int row = forward ? (from + k) % count : ((from - k) % count + count) % count;
        if (holds(row))
            return row;
    }
    return -1;
}
