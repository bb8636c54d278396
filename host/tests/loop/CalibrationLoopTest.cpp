// Why the print must lie on the scanner as calc-offset demands: a whole calibration loop on a
// simulated display with a known unevenness. The library exposes the offset test pattern through
// the current offset map onto a file display; the display's light makes a print, the print is
// scanned in one of its eight placements, the library computes the next offset map from the
// scan, and the host reloads it. Placed a quarter turn clockwise, the display grows more even
// with every calibration; placed any other way it grows less even.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/Files.h"
#include "pictures/Bitmap.h"
#include "pictures/Targets.h"
#include "scans/Orientation.h"
#include "support/CalibrationLoop.h"
#include "support/Darkroom.h"
#include "support/FewerCases.h"
#include "support/HostRun.h"
#include "support/PrintSimulation.h"
#include "support/SettingsFolder.h"

namespace {

using simulation::CPlacement;

using CLoop = host_tests::CCalibrationLoop;

// The display's unevenness before the first calibration and after each one.
std::vector<double> Calibrate(CPlacement placement, int calibrations) {
    CLoop loop;
    std::vector<double> unevenness;
    for (int round = 0;; ++round) {
        const simulation::CExposure exposure = loop.Expose();
        unevenness.push_back(simulation::Unevenness(exposure));
        if (round == calibrations) break;
        loop.Calibrate(exposure, placement);
    }
    return unevenness;
}

// A print that the paper does not blur, scanned without noise at the given resolution: the
// conditions in which repeated calibrations settle (see the closing comment).
simulation::CScanSettings SharpScan(double scanPixelsPerDisplayPixel) {
    simulation::CScanSettings settings;
    settings.scale = scanPixelsPerDisplayPixel;
    settings.noise = 0;
    settings.paperSpread = 0;
    return settings;
}

// The display's evenness after the last of a number of calibrations from scans placed right,
// with the given marks missing from every print; every round is printed.
simulation::CEvenness CalibrateRepeatedly(const simulation::CScanSettings& settings,
                                          int calibrations,
                                          const std::vector<simulation::CGridPoint>& missing = {}) {
    const std::vector<simulation::CEvenness> after =
        host_tests::CalibrateRepeatedly(settings, calibrations, missing);
    for (size_t round = 1; round < after.size(); ++round) {
        const simulation::CEvenness& e = after[round];
        std::printf("%.1f scan pixels per display pixel, calibration %zu: field cv %.3f %%, %ld "
                    "pixels beyond 1 %%, %ld beyond 2 %%, worst %.2f %%, next to a mark %.2f %%; "
                    "in the strips along the edges %.2f %%\n",
                    settings.scale, round, 100 * e.fieldCv, e.beyondOnePercent,
                    e.beyondTwoPercent, 100 * e.worst, 100 * e.worstNextToMark,
                    100 * e.worstInStrips);
    }
    return after.back();
}

std::string Describe(CPlacement placement, const std::vector<double>& unevenness) {
    std::string text = std::to_string(placement.quarterTurns) + " quarter turns" +
                       (placement.mirrored ? ", mirrored" : "") + ":";
    for (double u : unevenness) {
        char number[16];
        std::snprintf(number, sizeof number, " %.4f", u);
        text += number;
    }
    return text;
}

TEST(CalibrationLoop, TheQuarterTurnClockwiseEvensTheDisplayOut) {
    // The first calibrations take out most of the unevenness; the rest is the scanner's noise,
    // which each calibration measures anew.
    const std::vector<double> u = Calibrate(simulation::kRightPlacement, 3);
    std::printf("%s\n", Describe(simulation::kRightPlacement, u).c_str());
    EXPECT_LT(u[1], 0.5 * u[0]);
    EXPECT_LT(u[2], 0.5 * u[1]);
    EXPECT_LT(u[3], 0.25 * u[0]);
}

TEST(CalibrationLoop, EveryOtherPlacementLeavesTheDisplayFarLessEven) {
    const std::vector<double> right = Calibrate(simulation::kRightPlacement, 2);
    // With fewer cases a half turn and the mirror image of the right placement.
    for (CPlacement placement : testing_support::CasesToRun(simulation::AllPlacements(), {3, 5})) {
        if (placement.quarterTurns == 1 && !placement.mirrored) continue;
        const std::vector<double> u = Calibrate(placement, 2);
        std::printf("%s\n", Describe(placement, u).c_str());
        // Each correction lands where the display needs another; only a display whose
        // unevenness happens to be alike in the mirror image (a gradient along the mirror's
        // axis) gains a little, and none comes near the right placement.
        EXPECT_GT(u[2], 4 * right[2]) << Describe(placement, u);
        EXPECT_GT(u[2], 0.5 * u[0]) << Describe(placement, u);
    }
}

TEST(CalibrationLoop, RepeatedCalibrationsKeepTheFieldEvenNextToTheMarksToo) {
    // Each calibration measures the marks' light as well; repaired before the smoothing, it stays
    // within the samples the repair replaces and does not build up from one calibration to the
    // next. Figures between the outermost marks.
    struct Case {
        double scale;
        int calibrations;
        long mostBeyondOnePercent;
    };
    // With fewer cases six calibrations at the coarser resolution, after which in the full run the
    // field has no pixel beyond 1 % either.
    const std::vector<Case> cases = testing_support::kFewerCases
                                        ? std::vector<Case>{{1.5, 6, 0}}
                                        : std::vector<Case>{{2.3, 12, 0}, {1.5, 8, 10}};
    for (const Case& c : cases) {
        const simulation::CEvenness e = CalibrateRepeatedly(SharpScan(c.scale), c.calibrations);
        EXPECT_LE(e.beyondOnePercent, c.mostBeyondOnePercent) << c.scale;
        EXPECT_LE(e.worstNextToMark, 0.01) << c.scale;
    }
}

TEST(CalibrationLoop, MissingMarksDoNotSpoilTheMap) {
    // Four marks lost on every print (dust, a faint mark): the cells around them are measured
    // between the places where the marks belong.
    const simulation::CEvenness e =
        CalibrateRepeatedly(SharpScan(2.3), 4, {{3, 4}, {10, 0}, {19, 15}, {7, 9}});
    EXPECT_LE(e.beyondOnePercent, 20);
    EXPECT_EQ(e.beyondTwoPercent, 0);
}

TEST(CalibrationLoop, AScanTooCoarseToMeasureLeavesTheMapAsItWas) {
    // One scan pixel per display pixel loses marks and blocks between samples: the library
    // refuses it and the offset file stays as it was.
    CLoop loop;
    const std::vector<uint8_t> before = host::ReadWholeFile(loop.offset);
    loop.Calibrate(loop.Expose(), simulation::kRightPlacement, SharpScan(1.0));
    EXPECT_EQ(host::ReadWholeFile(loop.offset), before);
}

TEST(CalibrationLoop, AnEvenDisplayStaysEven) {
    // On a display without unevenness a calibration finds nothing to correct. A mark or the
    // notch outside the samples the calculation repairs would show in the map: only the light
    // the paper spreads around each mark reaches one sample beyond them.
    CLoop loop;
    simulation::CScanSettings even;
    even.uneven = false;
    loop.Calibrate(loop.Expose(), simulation::kRightPlacement, even);
    const host::COffsetMap map =
        host::ParseOffsetFile(loop.offset, host::ReadWholeFile(loop.offset));
    int far = 0, near = 0;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            // Within two samples of a grid point (31 + 64 i, 31 + 64 j)?
            const bool nearMark = std::abs((x + 32) % 64 - 63) <= 2 || std::abs((x + 32) % 64) <= 2;
            const bool nearRow = std::abs((y + 32) % 64 - 63) <= 2 || std::abs((y + 32) % 64) <= 2;
            int& worst = nearMark && nearRow ? near : far;
            worst = std::max(worst, std::abs(static_cast<int>(map.At(x, y))));
        }
    std::printf("largest offset away from the marks %d, next to them %d\n", far, near);
    // Scanner noise of +-1.5 bytes is +-12 levels; a mark's own light would be hundreds.
    EXPECT_LE(far, 25);
    EXPECT_LE(near, 100);
}

TEST(CalibrationLoop, PrintsThatSpreadLightAndNoisyScansSettleInsteadOfGrowing) {
    // A print that spreads light as a Gaussian of one display pixel, scanned with noise of +-3
    // bytes, calibrated with a factor that corrects about all the unevenness at once: later
    // calibrations keep what the first one reached, next to the marks and along the edges too.
    // (The full table of prints and scans: kavrel-calibration-table, docs/calibration.md.)
    struct Case {
        double scale;
        int calibrations;
    };
    // With fewer cases the coarser scan, three calibrations.
    const std::vector<Case> cases = testing_support::kFewerCases
                                        ? std::vector<Case>{{1.5, 3}}
                                        : std::vector<Case>{{1.5, 12}, {2.3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        simulation::CScanSettings settings;
        settings.scale = c.scale;
        settings.noise = 3;
        settings.paperSigma = 1.0;
        const std::vector<simulation::CEvenness> after =
            host_tests::CalibrateRepeatedly(settings, c.calibrations, {}, 142);
        const simulation::CEvenness& first = after[1];
        EXPECT_LE(first.fieldCv, 0.0035);
        for (size_t round = 1; round < after.size(); ++round) {
            const simulation::CEvenness& e = after[round];
            std::printf("%.1f per pixel, calibration %zu: field cv %.3f %%, %ld beyond 1 %%, next "
                        "to a mark %.2f %%, strips %.2f %%\n",
                        c.scale, round, 100 * e.fieldCv, e.beyondOnePercent,
                        100 * e.worstNextToMark, 100 * e.worstInStrips);
            EXPECT_LE(e.fieldCv, first.fieldCv + 0.0003) << round;
            EXPECT_LE(e.beyondOnePercent, std::max(2 * first.beyondOnePercent, 20L)) << round;
            EXPECT_LE(e.worstNextToMark, 0.015) << round;
            EXPECT_LE(e.worstInStrips, 0.015) << round;
        }
    }
}

TEST(CalibrationLoop, BandedPanelsAreCorrectedInFullNextToTheMarksToo) {
    // A panel banded in groups of columns or lines on top of its unevenness: the bands stand in
    // the means along the whole field far above the scanner's noise, and are corrected in the first
    // calibration as far as the print lets the scan see them, at the marks' neighbours and in the
    // strips along the edges as well. A filter that shrinks them, or a repair that cannot know
    // them, leaves a few percent there.
    struct Case {
        double sigma;  // of the print's spread (0: sharp)
        simulation::CBands bands;
        int calibrations;
        double firstCv = 0.003, lastCv = 0.0015, nextToMark = 0.008, strips = 0.01;
    };
    // Steep bands through a print spreading light as a Gaussian of one pixel: the finest harmonics
    // of their edges (7/16 cycle per pixel) reach the scan with about 2 % of their light, so that
    // the bands are restored whole only as bands of even levels between steps. Restored frequency
    // by frequency, alternating bands kept the field at 0.41 % cv, bands of random levels at 0.20 %.
    // With fewer cases the print that spreads light, four calibrations.
    const std::vector<Case> cases =
        testing_support::kFewerCases
            ? std::vector<Case>{{1.0, {0, 10, 0.01, 5}, 4}}
            : std::vector<Case>{{0, {32, 12, 0.02, 7}, 12}, {1.0, {0, 10, 0.01, 5}, 12},
                                {1.0, {16, 8, 0.02, 0}, 12}, {1.0, {20, 28, 0.03, 3}, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "print " << c.sigma << ", bands " << c.bands.columns
                                         << " x " << c.bands.lines);
        simulation::CScanSettings settings;
        settings.scale = 1.5;
        settings.noise = 2;
        settings.paperSpread = 0;
        settings.paperSigma = c.sigma;
        settings.bands = c.bands;
        const std::vector<simulation::CEvenness> after =
            host_tests::CalibrateRepeatedly(settings, c.calibrations, {}, 142);
        for (size_t round = 1; round < after.size(); ++round) {
            const simulation::CEvenness& e = after[round];
            std::printf(
                "print %.1f, bands %d x %d, calibration %zu: field cv %.3f %%, next to a mark "
                "%.2f %%, strips %.2f %%\n",
                c.sigma, c.bands.columns, c.bands.lines, round, 100 * e.fieldCv,
                100 * e.worstNextToMark, 100 * e.worstInStrips);
            // No calibration leaves the field less even than the one before it.
            if (round > 1) {
                EXPECT_LE(e.fieldCv, after[round - 1].fieldCv + 0.0003) << round;
            }
        }
        EXPECT_LE(after[1].fieldCv, c.firstCv);
        const simulation::CEvenness& last = after.back();
        EXPECT_LE(last.fieldCv, c.lastCv);
        EXPECT_LE(last.worstNextToMark, c.nextToMark);
        EXPECT_LE(last.worstInStrips, c.strips);
    }
}

TEST(CalibrationLoop, TheBlockRulesStayReachable) {
    // "CalibrationRules=1" measures as maps were made before: a print that spreads light makes
    // its marks' neighbours grow from calibration to calibration, which the pixel rules prevent.
    // With fewer cases the coarser scan and one calibration fewer.
    const testing_support::SettingsFolder blockRules("[Imaging]\nCalibrationRules=1\n");
    simulation::CScanSettings settings;
    settings.scale = testing_support::kFewerCases ? 1.5 : 2.3;
    settings.noise = 0;
    settings.paperSigma = 1.0;
    const int calibrations = testing_support::kFewerCases ? 2 : 4;
    const std::vector<simulation::CEvenness> after =
        host_tests::CalibrateRepeatedly(settings, calibrations, {}, 142);
    EXPECT_GT(after[calibrations].worstNextToMark, after[1].worstNextToMark + 0.005);
}

}  // namespace
