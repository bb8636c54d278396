/*
 * Runs the calibration round trip for tests: the constructor writes the offset pattern and a zero
 * offset, Expose shows the pattern through the current offset, and Calibrate scans an exposure and
 * has the darkroom compute a new offset from it. CalibrateRepeatedly alternates calibrating and
 * exposing.
 */
#include "support/CalibrationLoop.h"

#include "pictures/Bitmap.h"
#include "pictures/Targets.h"

namespace host_tests {

CCalibrationLoop::CCalibrationLoop() {
    host::WriteBitmap(pattern, host::MakeOffsetPattern());
    darkroom.WriteZeroOffset(offset);
}

simulation::CExposure CCalibrationLoop::Expose() { return darkroom.Expose(pattern, offset); }

void CCalibrationLoop::Calibrate(const simulation::CExposure& exposure,
                                 simulation::CPlacement placement,
                                 const simulation::CScanSettings& settings) {
    host::WriteBitmap(scan, simulation::ExposeAndScan(exposure, placement, settings));
    darkroom.CalcOffset(scan, offset);
}

std::vector<simulation::CEvenness> CalibrateRepeatedly(
    const simulation::CScanSettings& settings, int calibrations,
    const std::vector<simulation::CGridPoint>& missing, int correctionFactor) {
    CCalibrationLoop loop;
    loop.darkroom.SetCorrectionFactor(correctionFactor);
    simulation::CExposure exposure = loop.Expose();
    // The first entry is the evenness before any calibration, so the result holds calibrations + 1
    // entries.
    std::vector<simulation::CEvenness> after{simulation::Evenness(exposure, settings.weakPixels, settings.bands)};
    for (int round = 1; round <= calibrations; ++round) {
        // Every scan has noise (and dirt) of its own.
        simulation::CScanSettings scan = settings;
        // Adding the round to the seed gives every scan its own noise, yet the same on every run.
        scan.seed = settings.seed + static_cast<uint32_t>(round);
        loop.Calibrate(simulation::WithoutMarks(exposure, missing), simulation::kRightPlacement,
                       scan);
        // Exposing again picks up the offset just calculated, so the next round scans the
        // corrected picture.
        exposure = loop.Expose();
        after.push_back(simulation::Evenness(exposure, settings.weakPixels, settings.bands));
    }
    return after;
}

}  // namespace host_tests
