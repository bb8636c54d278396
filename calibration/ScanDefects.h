// Dust, hairs and scratches on the scanner's glass, found in the measured map and left out of it:
// the display cannot have made them, and a map that took them in would print each as a spot.
//
// A defect darkens the scan under it (as more light from the display would), far beyond the
// display's own unevenness, with edges steeper than a spot of the display a few pixels wide can
// have through any print. A display pixel that is weaker than its neighbours lightens the scan
// and is never taken for one; a spot of the panel a few pixels wide rises smoothly and is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "calibration/CommonSteps.h"
#include "calibration/PixelMeasurement.h"
#include "calibration/WorkPlane.h"

namespace kavrel::offset {

struct CScanDefect {
    int32_t x, y;                      // the map sample it darkens most
    int32_t left, top, right, bottom;  // the map samples it reaches, inclusive
    int32_t samples;                   // how many it darkens
    double depth;                      // the most it darkens one, as a share of the field's level
    bool hair;                         // long and thin (a hair or a scratch), else a speck
};

struct CScanDefects {
    std::vector<CScanDefect> found;
    int64_t leftOut = 0;        // map samples left out, with the margin around each defect
    int64_t fieldSamples = 0;   // map samples between the outermost marks
    int32_t Hairs() const;
    int32_t Specks() const { return static_cast<int32_t>(found.size()) - Hairs(); }
    double LeftOutShare() const;
    // Whether so much of the field is left out that the map cannot be trusted.
    bool TooMany() const;
};

// Beyond this share of the field left out, a scan is refused.
constexpr double kMostLeftOut = 0.02;

// Finds the defects in `measured` (the map samples' scan levels, the marks already repaired,
// the outermost spread.edgeBand rows and columns not yet repeated and left out of the search) and replaces every sample they reach,
// and one more around them, by the median of the good samples around it. sampleNoise is the
// deviation of one map sample's noise.
CScanDefects LeaveOutScanDefects(CWorkPlane& measured, const CMapGrid& grid,
                                 const CPrintSpread& spread, double sampleNoise);

}  // namespace kavrel::offset
