// Suffix arrays in linear time (induced sorting of the suffixes from their
// leftmost S-type positions), over texts of up to 65536 symbols.
#pragma once

#include <cstdint>
#include <vector>

// The suffix array of `text`: its `size` suffix start positions in the order
// of the suffixes. Every symbol lies in [0, alphabet); the last symbol must
// be 0 and occur nowhere else (a sentinel that ends every comparison), so the
// first entry is always size - 1. size must be below 2^31.
std::vector<int32_t> BuildSuffixArray(const uint16_t* text, int32_t size, int32_t alphabet);
