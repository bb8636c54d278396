// Dust and hairs in a measured map are found and filled from around them; what the display can
// have made (weak pixels, through a print or not, and a smooth spot a few pixels wide) is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "calibration/ScanDefects.h"
#include "calibration/SinglePixels.h"
#include "image/Frame.h"

using namespace kavrel::offset;

namespace {

constexpr double kLevel = 1000;  // the field's scan level

// A field of kLevel with noise of 3 levels (0.3 %) and a gentle gradient.
void Field(CWorkPlane& plane) {
    uint32_t random = 11;
    for (int32_t y = 0; y < plane.Height(); ++y)
        for (int32_t x = 0; x < plane.Width(); ++x) {
            double sum = 0;
            for (int k = 0; k < 12; ++k) {
                random = random * 1664525u + 1013904223u;
                sum += (random >> 8) / double(1u << 24);
            }
            plane.At(x, y) = static_cast<float>(kLevel + 0.02 * x + 3 * (sum - 6));
        }
}

// Adds `change` times the profile of a single pixel through a print that spreads light as a
// Gaussian of one pixel around (x, y).
void SinglePixelThroughPrint(CWorkPlane& plane, int32_t x, int32_t y, double change) {
    const double profile[] = {0.011, 0.135, 0.607, 1.0, 0.607, 0.135, 0.011};
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            plane.At(x + dx, y + dy) += static_cast<float>(change * profile[dx + 3] * profile[dy + 3]);
}

}  // namespace

TEST(ScanDefects, LeavesSpecksAndHairsOutAndKeepsWhatTheDisplayCanShow) {
    CWorkPlane plane(1280, 1024);
    Field(plane);
    // A speck: 3 x 3 samples darkened by 15 %, its edge samples half covered.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            plane.At(300 + dx, 400 + dy) -=
                static_cast<float>((std::abs(dx) == 2 || std::abs(dy) == 2 ? 0.07 : 0.15) * kLevel);
    // A hair: a thin line 200 samples long, darkening by 6 to 12 % as it crosses the samples.
    for (int32_t x = 500; x < 700; ++x)
        plane.At(x, 600 + (x - 500) / 7) -= static_cast<float>((0.06 + 0.06 * (x % 3) / 2) * kLevel);
    // The display's: a pixel 10 % weaker through the print (the scan lighter by 1.6 % at its
    // centre), a weak pixel on a sharp print (the scan 10 % lighter), and a smooth spot 6 %
    // brighter, two pixels wide.
    SinglePixelThroughPrint(plane, 800, 300, 0.016 * kLevel);
    plane.At(900, 700) += static_cast<float>(0.10 * kLevel);
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
            plane.At(1000 + dx, 500 + dy) -=
                static_cast<float>(0.06 * kLevel * std::exp(-(dx * dx + dy * dy) / (2 * 2.0 * 2.0)));
    const double before[] = {plane.At(800, 300), plane.At(900, 700), plane.At(1000, 500)};

    CFrame map;
    map.Fill(0);
    const CScanDefects defects = LeaveOutScanDefects(plane, CMapGrid(map), CPrintSpread{}, 3.0);

    ASSERT_EQ(defects.found.size(), 2u);
    EXPECT_EQ(defects.Specks(), 1);
    EXPECT_EQ(defects.Hairs(), 1);
    const CScanDefect& speck = defects.found[0].hair ? defects.found[1] : defects.found[0];
    EXPECT_NEAR(speck.x, 300, 1);
    EXPECT_NEAR(speck.y, 400, 1);
    EXPECT_NEAR(speck.depth, 0.15, 0.02);
    EXPECT_FALSE(defects.TooMany());
    // Filled from around them, margin included.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) EXPECT_NEAR(plane.At(300 + dx, 400 + dy), kLevel + 6, 8);
    for (int32_t x = 500; x < 700; x += 13) EXPECT_NEAR(plane.At(x, 600 + (x - 500) / 7), kLevel + 0.02 * x, 8);
    // The display's own, untouched.
    EXPECT_EQ(plane.At(800, 300), before[0]);
    EXPECT_EQ(plane.At(900, 700), before[1]);
    EXPECT_EQ(plane.At(1000, 500), before[2]);
}

TEST(ScanDefects, ASinglePixelIsToldFromDustByItsSignAlone) {
    // A single display pixel steps as sharply as a speck: one that darkens the scan far beyond the
    // field's unevenness is taken for dust, one that lightens it (a weak pixel) never.
    CWorkPlane plane(1280, 1024);
    Field(plane);
    plane.At(400, 400) -= static_cast<float>(0.08 * kLevel);
    plane.At(600, 400) += static_cast<float>(0.08 * kLevel);
    CFrame map;
    map.Fill(0);
    const CScanDefects defects = LeaveOutScanDefects(plane, CMapGrid(map), CPrintSpread{}, 3.0);
    ASSERT_EQ(defects.found.size(), 1u);
    EXPECT_EQ(defects.found[0].x, 400);
    EXPECT_NEAR(plane.At(600, 400), kLevel + 12 + 0.08 * kLevel, 12);
}

TEST(ScanDefects, SoMuchDirtThatTheMapCannotBeTrustedIsTooMany) {
    CWorkPlane plane(1280, 1024);
    Field(plane);
    for (int32_t y = 100; y < 900; y += 10)
        for (int32_t x = 100; x < 1200; x += 10) plane.At(x, y) -= static_cast<float>(0.2 * kLevel);
    CFrame map;
    map.Fill(0);
    const CScanDefects defects = LeaveOutScanDefects(plane, CMapGrid(map), CPrintSpread{}, 3.0);
    EXPECT_GT(defects.found.size(), 8000u);
    EXPECT_TRUE(defects.TooMany());
}

TEST(SinglePixels, AWeakPixelIsCorrectedAsAWholeAndNoiseOrADarkDipNever) {
    // Through a print spreading light as a Gaussian of one pixel: a weak pixel lightening the
    // scan by 150 levels in all (14 deviations of a fit) is found and its whole deficit put on
    // its own sample, its spread taken out; the same dip darkening the scan (faint dust) and the
    // field's noise over a million samples give nothing.
    CWorkPlane plane(1280, 1024);
    Field(plane);
    const double profile[] = {0.135, 0.607, 1.0, 0.607, 0.135};
    constexpr double kTotal = 2.5066 * 2.5066;  // the whole profile's sum
    CPrintSpread spread;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spread.pixelProfile[(dy + 2) * 5 + dx + 2] = profile[dx + 2] * profile[dy + 2] / kTotal;
    SinglePixelThroughPrint(plane, 400, 300, 150 / kTotal);
    SinglePixelThroughPrint(plane, 800, 600, -150 / kTotal);
    CFrame map;
    map.Fill(0);
    CSinglePixels singles;
    ASSERT_TRUE(singles.TakeOut(plane, CFrame{}, CMapGrid(map), spread, CScanDefects{}, 3.0));
    ASSERT_EQ(singles.Count(), 1u);
    for (int32_t dx : {-1, 0, 1})
        EXPECT_NEAR(plane.At(400 + dx, 300), kLevel + 0.02 * (400 + dx), 12) << dx;
    singles.AddTo(map);
    EXPECT_NEAR(static_cast<int16_t>(map.GetPixel(400, 300)), 150, 30);
    EXPECT_EQ(map.GetPixel(401, 300), 0);
}

namespace {

// A print spreading light as a Gaussian of one pixel, its profile as the marks measure it.
CPrintSpread GaussianSpread() {
    const double profile[] = {0.135, 0.607, 1.0, 0.607, 0.135};
    constexpr double kTotal = 2.5066 * 2.5066;
    CPrintSpread spread;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spread.pixelProfile[(dy + 2) * 5 + dx + 2] = profile[dx + 2] * profile[dy + 2] / kTotal;
    return spread;
}

// What the single pixels found in `plane`, with `map` as the old map, add to the map: false if
// the search failed.
bool SinglePixelsIncrement(CWorkPlane& plane, const CFrame& map, CFrame& increment) {
    CSinglePixels singles;
    if (!singles.TakeOut(plane, map, CMapGrid(map), GaussianSpread(), CScanDefects{}, 3.0))
        return false;
    increment.Fill(0);
    singles.AddTo(increment);
    return true;
}

}  // namespace

TEST(SinglePixels, WeighWhatTheOldMapHoldsAroundAWeakPixel) {
    // A weak pixel at (400, 300) with a deficit of 150 levels (14 deviations of a fit) or 64 (6),
    // and what earlier calibrations left in the map around it; the measurement shows the pixel
    // less all that the map holds, as printed.
    constexpr double kTotal = 2.5066 * 2.5066;
    struct CCase {
        const char* what;
        int32_t deficit;        // in map levels
        double bump;            // a bump around the pixel, its peak in map levels (sigma 2)
        int32_t heldAt;         // the column next to the pixel whose sample holds `held`
        int32_t held;           // in map levels
        int32_t expectedMoved;  // what the increment takes from that sample
    } cases[] = {
        // The noise filter let a part of the dip through, and the smoothing spread it: the
        // measurement alone no longer shows a weak pixel there.
        {"a bump hides it", 150, 15, 401, 0, 0},
        // An earlier calibration corrected the neighbour instead: the correction moves.
        {"the neighbour was corrected", 150, 0, 401, 150, -150},
        // The same where the pixel's fit stands only 1 to 1.5 deviations above the neighbour's.
        {"the neighbour was corrected, the fits close", 64, 0, 401, 64, -64},
        // A smaller correction on the neighbour, refined down since: taken back.
        {"the neighbour holds a little", 150, 0, 399, 30, -30},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkPlane plane(1280, 1024);
        Field(plane);
        CFrame map;
        map.Fill(0);
        SinglePixelThroughPrint(plane, 400, 300, c.deficit / kTotal);
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const double level = c.bump * std::exp(-(dx * dx + dy * dy) / 8.0);
                map.SetPixel(400 + dx, 300 + dy, static_cast<int32_t>(std::lround(level)));
            }
        if (c.held != 0) map.SetPixel(c.heldAt, 300, c.held);
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const int32_t level = static_cast<int16_t>(map.GetPixel(400 + dx, 300 + dy));
                if (level != 0) SinglePixelThroughPrint(plane, 400 + dx, 300 + dy, -level / kTotal);
            }
        if (c.bump > 0) {
            CWorkPlane alone(1280, 1024);
            std::copy_n(plane.Data(), plane.Count(), alone.Data());
            CSinglePixels unseen;
            ASSERT_TRUE(unseen.TakeOut(alone, CFrame{}, CMapGrid(map), GaussianSpread(),
                                       CScanDefects{}, 3.0));
            EXPECT_EQ(unseen.Count(), 0u) << "without the map";
        }
        CFrame increment;
        ASSERT_TRUE(SinglePixelsIncrement(plane, map, increment));
        EXPECT_NEAR(static_cast<int16_t>(increment.GetPixel(400, 300)), c.deficit, c.deficit / 5);
        EXPECT_EQ(static_cast<int16_t>(increment.GetPixel(c.heldAt, 300)), c.expectedMoved);
    }
}

TEST(SinglePixels, TakeBackWholeACorrectionThatNoWeakPixelNeeds) {
    // The map holds a correction of 150 levels (14 deviations of a fit) at (400, 300), printed
    // with the pixel's own deficit. Noise that once stood out as a weak pixel is taken back
    // whole: refined away by shares it would fall below what the map shows as a correction and
    // stay there for good. A correction that is about right, or a third too large, is refined.
    constexpr double kTotal = 2.5066 * 2.5066;
    struct CCase {
        const char* what;
        int32_t deficit;   // the pixel's own, in map levels
        int32_t expected;  // what the increment adds to its sample
        int32_t tolerance;
    } cases[] = {
        {"no weak pixel there", 0, -150, 2},
        {"the weak pixel corrected", 150, 0, 12},
        {"a third too much", 100, -10, 12},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkPlane plane(1280, 1024);
        Field(plane);
        CFrame map;
        map.Fill(0);
        map.SetPixel(400, 300, 150);
        SinglePixelThroughPrint(plane, 400, 300, (c.deficit - 150) / kTotal);
        CFrame increment;
        ASSERT_TRUE(SinglePixelsIncrement(plane, map, increment));
        EXPECT_NEAR(static_cast<int16_t>(increment.GetPixel(400, 300)), c.expected, c.tolerance);
    }
}

TEST(SinglePixels, AWeakPixelStandingLowIsFoundWhereItsProfileExplainsWhatIsAroundIt) {
    // The scanner's noise is 3 levels a sample, on a field without noise of its own. Alone, a weak
    // pixel with a deficit of 62 levels stands 5.8 deviations of a fit high, and is found. Between
    // two steps of a band 5 pixels wide, a pixel with a deficit of 58 and the steps together make
    // the sample beside it stand 5.8 deviations high, which the profile does not explain (the
    // corners of a band's steps through a crooked print stand so), and nothing is found. The same
    // a little higher (7.0 deviations alone, 6.4 between the steps), where the profile may leave
    // a little more.
    constexpr double kTotal = 2.5066 * 2.5066;
    const struct {
        const char* what;
        double step;  // the bands left and right of the pixel's, darker and lighter by this
        double deficit;
        int32_t expected;
    } cases[] = {{"alone", 0, 62, 62},
                 {"between steps", 8, 58, 0},
                 {"alone, higher", 0, 75, 75},
                 {"between steps, higher", 8, 66, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkPlane plane(1280, 1024);
        for (int32_t y = 0; y < plane.Height(); ++y)
            for (int32_t x = 0; x < plane.Width(); ++x)
                plane.At(x, y) = static_cast<float>(kLevel + 0.02 * x +
                                                    (x <= 397   ? -c.step
                                                     : x >= 403 ? c.step
                                                                : 0));
        SinglePixelThroughPrint(plane, 400, 300, c.deficit / kTotal);
        CFrame map;
        map.Fill(0);
        CFrame increment;
        ASSERT_TRUE(SinglePixelsIncrement(plane, map, increment));
        // On the pixel or on a neighbour.
        int32_t added = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                added += static_cast<int16_t>(increment.GetPixel(400 + dx, 300 + dy));
        EXPECT_NEAR(added, c.expected, 4);
    }
}
