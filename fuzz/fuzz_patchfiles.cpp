// Fuzz target: the IPS and BPS readers over arbitrary patch bytes, applied
// to a small ROM; and patches made from arbitrary ROM pairs, applied back.
//
// The first byte picks the mode:
// - even: the rest is a patch, read, described and applied to a ROM of
//   given bytes. A BPS patch gets its own checksum and (when asked) the
//   ROM's checksum written into its footer, so that the actions are walked
//   and applied rather than refused at the checksum. Nothing may crash, hang
//   or allocate without bound; an applied BPS gives its target's size.
// - odd: the rest is split into a clean and a modified ROM; both formats are
//   made from them and must give the modified ROM back (a BPS, which leaves
//   copier headers out, with the clean ROM's header, if any, in front).
#include "FuzzInput.h"

#include "RomPatch.h"

#include <string>

namespace {

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void PutCrc(Bytes& patch, size_t at, uint32_t crc) {
    for (int i = 0; i < 4; ++i)
        patch[at + size_t(i)] = uint8_t(crc >> (8 * i));
}

void ReadPatch(FuzzInput& in) {
    const bool matchSource = in.Bool();
    const bool withHeader = in.Bool();
    Bytes rom = ToBytes(in.Text(200));
    if (withHeader)
        rom.insert(rom.begin(), COPIER_HEADER_SIZE, 0);
    Bytes patch = ToBytes(in.Rest());
    if (DetectPatchFormat(patch.data(), patch.size()) == PatchFormat::Bps && patch.size() >= 19) {
        const size_t footer = patch.size() - 12;
        if (matchSource)
            PutCrc(patch, footer,
                   PatchCrc32(rom.data() + (withHeader ? COPIER_HEADER_SIZE : 0),
                              rom.size() - (withHeader ? COPIER_HEADER_SIZE : 0)));
        PutCrc(patch, footer + 8, PatchCrc32(patch.data(), footer + 8));
    }
    std::string text;
    std::string error;
    (void)DescribePatch(patch, &text, &error);

    BpsInfo info;
    if (ReadBps(patch.data(), patch.size(), &info, &error)) {
        uint64_t written = 0;
        for (uint64_t bytes : info.actionBytes)
            written += bytes;
        FUZZ_CHECK(written == info.targetSize);
        Bytes target;
        if (ApplyBpsTo(patch.data(), patch.size(), rom.data(), rom.size(), &target, &error,
                       uint64_t(1) << 20))
            FUZZ_CHECK(target.size() == info.targetSize &&
                       PatchCrc32(target.data(), target.size()) == info.targetCrc);
    }
    IpsInfo ips;
    if (ReadIps(patch.data(), patch.size(), &ips, &error)) {
        Bytes out;
        FUZZ_CHECK(ApplyIps(patch.data(), patch.size(), rom, &out, &error));
        (void)IpsHeaderWarnings(ips, rom.size());
    }
    // Through the ROM entry point only when a BPS cannot ask for more than
    // the fuzzer's memory allows.
    if (DetectPatchFormat(patch.data(), patch.size()) != PatchFormat::Bps ||
        (ReadBps(patch.data(), patch.size(), &info, &error) && info.targetSize <= (1u << 20))) {
        Bytes out;
        std::vector<std::string> warnings;
        (void)ApplyPatchToRom(patch, rom, withHeader ? "rom.smc" : "rom.bin", &out, &warnings,
                              &error);
    }
}

void RoundTrip(FuzzInput& in) {
    const size_t cleanSize = in.U16() % 4096;
    Bytes clean = ToBytes(in.Bytes(cleanSize));
    Bytes modified = ToBytes(in.Rest());
    for (PatchFormat format : {PatchFormat::Ips, PatchFormat::Bps}) {
        Bytes patch;
        std::string error;
        FUZZ_CHECK(CreatePatchFromRoms(format, clean, "clean.sfc", modified, "modified.sfc", "",
                                       &patch, nullptr, &error));
        Bytes out;
        FUZZ_CHECK(ApplyPatchToRom(patch, clean, "clean.sfc", &out, nullptr, &error));
        Bytes expected = modified;
        if (format == PatchFormat::Bps) {
            const size_t cleanHeader = BpsCopierHeaderOf("clean.sfc", clean.size());
            const size_t modifiedHeader = BpsCopierHeaderOf("modified.sfc", modified.size());
            expected.assign(clean.begin(), clean.begin() + long(cleanHeader));
            expected.insert(expected.end(), modified.begin() + long(modifiedHeader),
                            modified.end());
        }
        FUZZ_CHECK(out == expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.Byte() & 1)
        RoundTrip(in);
    else
        ReadPatch(in);
    return 0;
}
