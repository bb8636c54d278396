// The few parts of an ICC profile the host reads: the header, the tag table and the description
// (the 'desc' type of version 2 profiles and the 'mluc' type of version 4).
#include "photos/IccProfile.h"

#include <algorithm>
#include <vector>

namespace host {

namespace {

// An ICC header is always 128 bytes, and the tag count follows it as 4 bytes. Each tag entry is 12
// bytes: a signature, the data offset from the profile's start, and the data size.
constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// ICC profiles store numbers big-endian, so the first byte is the most significant.
uint32_t ReadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The four bytes are taken as text with trailing spaces cut, so "RGB " becomes "RGB". Four spaces
// become an empty string, because npos + 1 wraps to 0.
std::string Signature(const uint8_t* p) {
    std::string text(reinterpret_cast<const char*>(p), 4);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A character for a report: ASCII as it is, anything else '?'.
char Printable(uint32_t code) {
    return code >= 0x20 && code < 0x7f ? static_cast<char>(code) : '?';
}

class CTagTable {
public:
    explicit CTagTable(std::span<const uint8_t> profile) : m_profile(profile) {}
    virtual ~CTagTable() = default;

    // False when the table runs past the profile or a tag's data lies outside it.
    bool Read() {
        // At least the header and the count must be present.
        if (m_profile.size() < kHeaderBytes + 4) return false;
        const uint32_t count = ReadBE32(&m_profile[kHeaderBytes]);
        // The count is bounded by dividing the bytes left, so that count times 12 cannot overflow.
        // Example: a 1000-byte profile allows at most (1000 - 132) / 12 = 72 entries.
        if (count > (m_profile.size() - kHeaderBytes - 4) / kTagEntryBytes) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = &m_profile[kHeaderBytes + 4 + i * kTagEntryBytes];
            const uint32_t offset = ReadBE32(entry + 4), size = ReadBE32(entry + 8);
            // The check is written as size > total - offset so that offset + size cannot wrap
            // around. An offset equal to the total passes only when the size is 0.
            if (offset > m_profile.size() || size > m_profile.size() - offset) return false;
            m_entries.push_back({Signature(entry), m_profile.subspan(offset, size)});
        }
        return true;
    }
    // When a signature appears twice, the first entry wins.
    std::optional<std::span<const uint8_t>> Find(const std::string& signature) const {
        for (const CEntry& entry : m_entries)
            if (entry.signature == signature) return entry.data;
        return std::nullopt;
    }
    bool Has(const std::string& signature) const { return Find(signature).has_value(); }

private:
    struct CEntry {
        std::string signature;
        std::span<const uint8_t> data;
    };
    std::span<const uint8_t> m_profile;
    std::vector<CEntry> m_entries;
};

// A version 2 'desc' tag: its ASCII text.
std::optional<std::string> TextDescription(std::span<const uint8_t> tag) {
    // The 'desc' layout is: type (4 bytes), reserved (4), ASCII count (4), then the text from byte
    // 12. The count is limited to the bytes actually present, and the text stops at the first NUL.
    if (tag.size() < 12) return std::nullopt;
    const size_t count = std::min<size_t>(ReadBE32(&tag[8]), tag.size() - 12);
    std::string text;
    for (size_t i = 0; i < count && tag[12 + i] != 0; ++i) text += Printable(tag[12 + i]);
    return text;
}

// A version 4 'mluc' tag: its American English record, else its first, in UTF-16BE.
std::optional<std::string> LocalisedDescription(std::span<const uint8_t> tag) {
    // The 'mluc' layout is a 16-byte head (type, reserved, record count, record size), then
    // records of at least 12 bytes each: a language and country code, then the length and the
    // offset of the text from the tag's start.
    if (tag.size() < 16) return std::nullopt;
    const uint32_t records = ReadBE32(&tag[8]), recordSize = ReadBE32(&tag[12]);
    if (recordSize < 12 || records == 0 || records > (tag.size() - 16) / recordSize)
        return std::nullopt;
    size_t chosen = 0;
    for (size_t i = 0; i < records; ++i)
        if (Signature(&tag[16 + i * recordSize]) == "enUS") chosen = i;
    const uint8_t* record = &tag[16 + chosen * recordSize];
    const uint32_t length = ReadBE32(record + 4), offset = ReadBE32(record + 8);
    if (offset > tag.size() || length > tag.size() - offset) return std::nullopt;
    std::string text;
    // The text is read two bytes at a time, and an odd final byte is ignored. A high surrogate
    // also skips the low surrogate after it, so the pair becomes one '?'.
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint32_t code = (static_cast<uint32_t>(tag[offset + i]) << 8) | tag[offset + i + 1];
        if (code == 0) break;
        // A surrogate pair is one character.
        if (code >= 0xd800 && code < 0xdc00) i += 2;
        text += Printable(code);
    }
    return text;
}

std::string Description(const CTagTable& tags) {
    const std::optional<std::span<const uint8_t>> tag = tags.Find("desc");
    std::optional<std::string> text;
    // Any tag type other than 'desc' or 'mluc', a tag under 4 bytes, or an empty text all end as
    // "unnamed".
    if (tag && tag->size() >= 4) {
        const std::string type = Signature(tag->data());
        if (type == "desc") text = TextDescription(*tag);
        if (type == "mluc") text = LocalisedDescription(*tag);
    }
    return text && !text->empty() ? *text : "unnamed";
}

bool HasMatrixAndCurves(const CTagTable& tags) {
    for (const char* signature : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
        if (!tags.Has(signature)) return false;
    return true;
}

}  // namespace

std::optional<CIccProfile> ReadIccProfile(std::span<const uint8_t> bytes) {
    // The signature 'acsp' is at byte 36 of the header.
    if (bytes.size() < kHeaderBytes + 4 || Signature(&bytes[36]) != "acsp") return std::nullopt;
    const uint32_t declared = ReadBE32(&bytes[0]);
    // The size the profile declares at byte 0 must cover the header and the count, and must not
    // exceed the bytes given. Any bytes after it are cut off by first(declared).
    if (declared < kHeaderBytes + 4 || declared > bytes.size()) return std::nullopt;
    const std::span<const uint8_t> profile = bytes.first(declared);
    CTagTable tags(profile);
    if (!tags.Read()) return std::nullopt;
    CIccProfile result;
    result.colourSpace = Signature(&profile[16]);
    result.description = Description(tags);
    // For output, the profile must be RGB and have either all six matrix and curve tags or any one
    // of the three B2A tables.
    result.usableAsOutput =
        result.colourSpace == "RGB" &&
        (HasMatrixAndCurves(tags) || tags.Has("B2A0") || tags.Has("B2A1") || tags.Has("B2A2"));
    return result;
}

}  // namespace host
