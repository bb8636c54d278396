// The calibration loop with dirt on the scanner's glass: new specks, hairs and scratches in every
// scan must never reach the map, or each would print as a spot calibration after calibration.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "files/Files.h"
#include "pictures/Bitmap.h"
#include "support/CalibrationLoop.h"
#include "support/FewerCases.h"
#include "support/HostRun.h"
#include "support/PrintSimulation.h"

namespace {

struct CDirtCase {
    const char* print;
    double sigma;  // the print's Gaussian spread, 0 for a sharp print
    double scale;  // scan samples per display pixel
};

// The case as the test's name shows it.
void PrintTo(const CDirtCase& c, std::ostream* out) {
    *out << c.print << " print, " << c.scale << " samples per pixel";
}

// Noise of +-2 bytes, and twenty specks, three hairs and two scratches new in every scan.
simulation::CScanSettings DirtyScan(const CDirtCase& c) {
    simulation::CScanSettings settings;
    settings.scale = c.scale;
    settings.noise = 2;
    settings.paperSpread = 0;
    settings.paperSigma = c.sigma;
    settings.dirt = {20, 3, 2};
    return settings;
}

class ScannerDirtLoop : public testing::TestWithParam<CDirtCase> {};

TEST_P(ScannerDirtLoop, NeverPutsTheDirtIntoTheMap) {
    const CDirtCase& c = GetParam();
    const simulation::CScanSettings settings = DirtyScan(c);
    const int calibrations = testing_support::kFewerCases ? 3 : 12;
    const std::vector<simulation::CEvenness> after =
        host_tests::CalibrateRepeatedly(settings, calibrations, {}, 142);
    const simulation::CEvenness& first = after[1];
    for (size_t round = 1; round < after.size(); ++round) {
        const simulation::CEvenness& e = after[round];
        std::printf("%s print, %.1f per pixel, calibration %zu: field cv %.3f %%, %ld beyond 1 %%, "
                    "worst %.2f %%, next to a mark %.2f %%, strips %.2f %%\n",
                    c.print, c.scale, round, 100 * e.fieldCv, e.beyondOnePercent, 100 * e.worst,
                    100 * e.worstNextToMark, 100 * e.worstInStrips);
        EXPECT_LE(e.beyondOnePercent, 20) << round;
        EXPECT_LE(e.worst, 0.02) << round;
        EXPECT_LE(e.worstNextToMark, 0.015) << round;
        EXPECT_LE(e.worstInStrips, 0.015) << round;
        EXPECT_LE(e.fieldCv, first.fieldCv + 0.0003) << round;
    }
}

// With fewer cases the print that spreads light, at the coarser scan.
INSTANTIATE_TEST_SUITE_P(
    PrintsAndScans, ScannerDirtLoop,
    testing::ValuesIn(testing_support::CasesToRun(
        std::vector<CDirtCase>{{"Gaussian 1.0", 1.0, 1.5}, {"sharp", 0, 2.3}}, {0})));

class WeakPixelsAmongDirt : public testing::TestWithParam<CDirtCase> {};

TEST_P(WeakPixelsAmongDirt, AreCorrectedByTheTwelfthCalibration) {
    // Forty single pixels a tenth darker than their neighbours, the same in every print, under
    // new dirt in every scan: corrected in full by the twelfth calibration.
    const CDirtCase& c = GetParam();
    simulation::CScanSettings settings = DirtyScan(c);
    settings.weakPixels = 40;
    const std::vector<simulation::CEvenness> after =
        host_tests::CalibrateRepeatedly(settings, 12, {}, 142);
    for (size_t round = 1; round < after.size(); ++round)
        std::printf("%s print, %.1f per pixel, 40 weak pixels, calibration %zu: field cv %.3f %%, "
                    "%ld beyond 1 %%, worst %.2f %%\n",
                    c.print, c.scale, round, 100 * after[round].fieldCv,
                    after[round].beyondOnePercent, 100 * after[round].worst);
    EXPECT_LE(after.back().beyondOnePercent, 20);
    EXPECT_LE(after.back().worst, 0.02);
}

// With fewer cases the print that spreads light, at the finer scan. (Through a print spreading
// light as a Gaussian of one pixel, scanned at 1.5 samples per pixel, a weak pixel stands barely
// above the scanner's noise, and its fit differs from its neighbour's by little more: with this
// noise the worst ends 1.9 % off, with other noise one seed in seven a little over 2 % or with a
// correction on the neighbour, see the offset calibration's notes.)
INSTANTIATE_TEST_SUITE_P(
    PrintsAndScans, WeakPixelsAmongDirt,
    testing::ValuesIn(testing_support::CasesToRun(
        std::vector<CDirtCase>{{"Gaussian 1.0", 1.0, 2.3},
                               {"sharp", 0, 2.3},
                               {"sharp", 0, 1.5},
                               {"Gaussian 1.0", 1.0, 1.5}},
        {0})));

TEST(ScannerDirt, CalcOffsetReportsWhatItLeftOut) {
    // A clean scan has none; one with twenty specks and three hairs has them counted, the largest
    // placed in the scan, and the advice to clean the glass.
    host_tests::CCalibrationLoop loop;
    for (int specks : {0, 20}) {
        simulation::CScanSettings settings;
        settings.dirt = {specks, specks > 0 ? 3 : 0, 0};
        host::WriteBitmap(loop.scan, simulation::ExposeAndScan(loop.Expose(),
                                                               simulation::kRightPlacement, settings));
        const host_tests::CRun run = host_tests::RunHost(
            loop.folder, {"calc-offset", loop.scan, "--offset", loop.offset, "--again"});
        std::printf("%s", run.out.c_str());
        EXPECT_EQ(run.status, 0) << run.err;
        if (specks == 0) {
            EXPECT_NE(run.out.find("dust and hairs on the scanner: none found"), std::string::npos);
        } else {
            EXPECT_NE(run.out.find("3 hairs or scratches"), std::string::npos);
            EXPECT_NE(run.out.find("the largest, a hair"), std::string::npos);
            EXPECT_NE(run.out.find("clean the scanner's glass"), std::string::npos);
        }
    }
}

TEST(ScannerDirt, AScanUnderTooMuchDirtIsRefusedAndTheMapKept) {
    // Two thousand specks cover more of the field than a map can be trusted without: calc-offset
    // refuses the scan, saying why, and the offset file stays as it was.
    host_tests::CCalibrationLoop loop;
    simulation::CScanSettings settings;
    settings.dirt.specks = 2000;
    host::WriteBitmap(loop.scan,
                      simulation::ExposeAndScan(loop.Expose(), simulation::kRightPlacement, settings));
    const std::vector<uint8_t> before = host::ReadWholeFile(loop.offset);
    const host_tests::CRun run =
        host_tests::RunHost(loop.folder, {"calc-offset", loop.scan, "--offset", loop.offset});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("clean the glass"), std::string::npos) << run.err;
    EXPECT_EQ(host::ReadWholeFile(loop.offset), before);
}

}  // namespace
