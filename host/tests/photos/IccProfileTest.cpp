// The host's own reading of ICC profiles (for the Windows Imaging Component, which names none),
// checked against lcms2's reading of the profiles it writes.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

#include "photos/IccProfile.h"

namespace {

// The bytes of an lcms2 profile, in ICC version 2 or 4.
std::vector<uint8_t> Saved(cmsHPROFILE profile, double version) {
    cmsSetProfileVersion(profile, version);
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    return bytes;
}

// Where a tag's data starts in the profile's bytes; 0 when it has none of that signature.
size_t TagOffset(const std::vector<uint8_t>& bytes, const std::string& signature) {
    auto be32 = [&](size_t at) {
        return static_cast<size_t>(bytes[at]) << 24 | static_cast<size_t>(bytes[at + 1]) << 16 |
               static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    for (size_t i = 0, count = be32(128); i < count; ++i)
        if (std::string(&bytes[132 + 12 * i], &bytes[136 + 12 * i]) == signature)
            return be32(132 + 12 * i + 4);
    return 0;
}

std::string LcmsDescription(const std::vector<uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), bytes.size());
    char name[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name);
    cmsCloseProfile(profile);
    return name;
}

TEST(IccProfile, ColourSpaceDescriptionAndUseAsLcms2ReadsThem) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    struct CCase {
        const char* name;
        cmsHPROFILE profile;
        const char* colourSpace;
        bool usableAsOutput;
    } cases[] = {
        {"sRGB", cmsCreate_sRGBProfile(), "RGB", true},
        {"grey", cmsCreateGrayProfile(cmsD50_xyY(), gamma), "GRAY", false},
        {"Lab", cmsCreateLab4Profile(nullptr), "Lab", false},
    };
    for (const CCase& c : cases) {
        for (double version : {2.1, 4.3}) {
            SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
            const std::vector<uint8_t> bytes = Saved(c.profile, version);
            const std::optional<host::CIccProfile> read = host::ReadIccProfile(bytes);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->colourSpace, c.colourSpace);
            EXPECT_EQ(read->description, LcmsDescription(bytes));
            EXPECT_EQ(read->usableAsOutput, c.usableAsOutput);
        }
        cmsCloseProfile(c.profile);
    }
    cmsFreeToneCurve(gamma);
}

TEST(IccProfile, DamagedBytesAreNoProfileAndNeverReadPastTheirEnd) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::vector<uint8_t> bytes = Saved(srgb, 4.3);
    cmsCloseProfile(srgb);
    // Every shorter prefix: the declared size lies beyond it.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(host::ReadIccProfile(std::span(bytes).first(size))) << size;
    struct CCase {
        const char* fault;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"another signature than acsp", 36, 'x'},
        {"a tag count beyond the bytes", 128, 0x7f},
        {"a tag's offset beyond the bytes", 128 + 4 + 4, 0x7f},
        {"a tag's size beyond the bytes", 128 + 4 + 8, 0x7f},
    };
    for (const CCase& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        EXPECT_FALSE(host::ReadIccProfile(damaged)) << c.fault;
    }
    // A description whose length runs past its tag (version 2's count of ASCII bytes, version
    // 4's record length) is read to the tag's end at most, or not at all.
    for (double version : {2.1, 4.3}) {
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        std::vector<uint8_t> overlong = Saved(profile, version);
        cmsCloseProfile(profile);
        const size_t desc = TagOffset(overlong, "desc");
        ASSERT_NE(desc, 0u);
        const size_t length = desc + (version < 3 ? 8 : 16 + 4);
        overlong[length] = 0x7f;
        const std::optional<host::CIccProfile> read = host::ReadIccProfile(overlong);
        ASSERT_TRUE(read.has_value()) << version;
        EXPECT_LE(read->description.size(), 64u) << version;
    }
}

}  // namespace
