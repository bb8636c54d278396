// What the host reads in an ICC profile itself, where no colour library is at hand to ask (the
// Windows Imaging Component converts with profiles but names none): its header's colour space,
// its description and whether it can be converted to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace host {

struct CIccProfile {
    std::string colourSpace;  // the header's data colour space, "RGB", "GRAY", "CMYK", ...
    std::string description;  // its 'desc' text ('?' for characters beyond ASCII), or "unnamed"
    // An RGB profile that colours can be converted to: a matrix and curves, or a table from the
    // connection space (BToA).
    bool usableAsOutput = false;
};

// The profile in the bytes, or nothing when they are no ICC profile (a header of another
// signature, a size or tag table beyond the bytes).
std::optional<CIccProfile> ReadIccProfile(std::span<const uint8_t> bytes);

}  // namespace host
