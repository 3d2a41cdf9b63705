#include "SuffixArray.h"

#include <algorithm>

namespace {

// Start (end = false) or one past the end (end = true) of each symbol's
// bucket in the suffix array, from the symbols' counts.
void Buckets(const std::vector<int32_t>& counts, std::vector<int32_t>& bucket, bool end) {
    int32_t sum = 0;
    for (size_t c = 0; c < counts.size(); ++c) {
        sum += counts[c];
        bucket[c] = end ? sum : sum - counts[c];
    }
}

bool IsLms(const std::vector<uint8_t>& isS, int32_t i) {
    return i > 0 && isS[size_t(i)] && !isS[size_t(i) - 1];
}

// From the LMS suffixes placed at their buckets' ends, the L-type suffixes
// left to right and then the S-type suffixes right to left.
template <typename Symbol>
void Induce(const Symbol* s, int32_t* sa, int32_t n, const std::vector<uint8_t>& isS,
            const std::vector<int32_t>& counts, std::vector<int32_t>& bucket) {
    Buckets(counts, bucket, false);
    for (int32_t i = 0; i < n; ++i) {
        int32_t j = sa[i] - 1;
        if (sa[i] > 0 && !isS[size_t(j)])
            sa[bucket[size_t(s[j])]++] = j;
    }
    Buckets(counts, bucket, true);
    for (int32_t i = n - 1; i >= 0; --i) {
        int32_t j = sa[i] - 1;
        if (sa[i] > 0 && isS[size_t(j)])
            sa[--bucket[size_t(s[j])]] = j;
    }
}

template <typename Symbol> void Sort(const Symbol* s, int32_t* sa, int32_t n, int32_t k) {
    if (n == 1) {
        sa[0] = 0;
        return;
    }
    std::vector<uint8_t> isS(size_t(n), 0);
    isS[size_t(n) - 1] = 1;
    for (int32_t i = n - 2; i >= 0; --i)
        isS[size_t(i)] = s[i] < s[i + 1] || (s[i] == s[i + 1] && isS[size_t(i) + 1]);

    // Sort the LMS substrings by one induced pass from their buckets' ends.
    std::vector<int32_t> counts(static_cast<size_t>(k), 0);
    for (int32_t i = 0; i < n; ++i)
        ++counts[size_t(s[i])];
    std::vector<int32_t> bucket(static_cast<size_t>(k));
    Buckets(counts, bucket, true);
    std::fill(sa, sa + n, -1);
    for (int32_t i = 1; i < n; ++i)
        if (IsLms(isS, i))
            sa[--bucket[size_t(s[i])]] = i;
    Induce(s, sa, n, isS, counts, bucket);

    // Gather the sorted LMS positions at the front and name each substring;
    // equal substrings share a name.
    int32_t lmsCount = 0;
    for (int32_t i = 0; i < n; ++i)
        if (IsLms(isS, sa[i]))
            sa[lmsCount++] = sa[i];
    std::fill(sa + lmsCount, sa + n, -1);
    int32_t names = 0;
    int32_t previous = -1;
    for (int32_t i = 0; i < lmsCount; ++i) {
        int32_t pos = sa[i];
        bool differs = previous < 0;
        for (int32_t d = 0; !differs; ++d) {
            if (s[pos + d] != s[previous + d] || isS[size_t(pos + d)] != isS[size_t(previous + d)])
                differs = true;
            else if (d > 0 && (IsLms(isS, pos + d) || IsLms(isS, previous + d)))
                break;
        }
        if (differs) {
            ++names;
            previous = pos;
        }
        sa[lmsCount + pos / 2] = names - 1;
    }
    for (int32_t i = n - 1, j = n - 1; i >= lmsCount; --i)
        if (sa[i] >= 0)
            sa[j--] = sa[i];

    // The order of the LMS suffixes: by recursion when two substrings share a
    // name, directly from the names otherwise.
    int32_t* reduced = sa + n - lmsCount;
    if (names < lmsCount) {
        Sort<int32_t>(reduced, sa, lmsCount, names);
    } else {
        for (int32_t i = 0; i < lmsCount; ++i)
            sa[reduced[i]] = i;
    }

    // Place the LMS suffixes in that order at their buckets' ends and induce
    // the rest.
    for (int32_t i = 1, j = 0; i < n; ++i)
        if (IsLms(isS, i))
            reduced[j++] = i;
    for (int32_t i = 0; i < lmsCount; ++i)
        sa[i] = reduced[sa[i]];
    std::fill(sa + lmsCount, sa + n, -1);
    Buckets(counts, bucket, true);
    for (int32_t i = lmsCount - 1; i >= 0; --i) {
        int32_t j = sa[i];
        sa[i] = -1;
        sa[--bucket[size_t(s[j])]] = j;
    }
    Induce(s, sa, n, isS, counts, bucket);
}

} // namespace

std::vector<int32_t> BuildSuffixArray(const uint16_t* text, int32_t size, int32_t alphabet) {
    std::vector<int32_t> sa(size_t(size > 0 ? size : 0));
    if (size > 0)
        Sort<uint16_t>(text, sa.data(), size, alphabet);
    return sa;
}
