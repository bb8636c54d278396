// A panel's bands: structure that runs the length of the field, a group of columns or of lines
// lighter or darker than the rest. One noisy sample cannot tell a band's edge from the scanner's
// noise, but the mean of a whole column (or line) over the field has its noise reduced by the
// square root of the samples averaged, so that the bands stand far above it and can be corrected
// in full, even where the print spreads their edges almost flat.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calibration/MarkGrid.h"
#include "calibration/PixelMeasurement.h"
#include "calibration/WorkPlane.h"
#include "image/Frame.h"

namespace kavrel::offset {

// A band found along one profile: the frequencies of it that were kept, of the profile placed
// from `offset` on in a periodic sequence, and the map column or row of its first place.
struct CFoundBand {
    std::vector<std::complex<double>> kept;
    // Each frequency's garrote limit, a power: kBandNoiseMultiple squared times its noise's.
    std::vector<double> limit;
    // The deviation of the profile's noise at each place.
    double noise = 0;
    size_t offset = 0;
    int32_t first = 0;
    int32_t length = 0;
};

// The bands of columns (across) and of rows (down) found in a measurement.
struct CBandProfiles {
    CFoundBand across;
    CFoundBand down;
};

// Takes the bands out of the measurement, as they were measured, and returns them. Each column's
// and each row's mean over the measured field (the samples in the edge band and within the reach
// of the marks' light left out) makes a profile; what varies faster along it than the display's
// smooth unevenness is looked at frequency by frequency: the profile's noise at each frequency is
// estimated from half the difference of the means over the even and over the odd lines (or
// columns), which has the same noise and none of the bands, and a frequency is kept by a
// non-negative garrote at four times that noise. The rest of the measurement is left to the
// noise filter, as before.
CBandProfiles SeparateBands(CWorkPlane& measured, const CMapGrid& grid, int32_t edgeBand);

// Adds the bands' correction to the map, each sample rounded to the nearest level. A band of even
// levels between steps, as a panel's groups of columns or lines are, is fitted through the marks'
// line spreads and restored whole, its edges included, where its levels explain the measurement.
// Any other band is restored frequency by frequency: what was measured divided by the share of it
// that the print and the scan pass, so that a band's edge that the print spreads is corrected
// whole where the print lets the scan see it. Where the print passes less than a fifth, a frequency is
// restored whole only as far as it stands clear of the scanner's noise and of what the scan's
// sampling may fold onto it from the band's strong low frequencies; otherwise a small part of it
// is corrected (the rest follows in later calibrations, once the low frequencies are corrected
// and fold nothing). The edge band's columns and rows take the nearest measured one's.
void AddBands(CFrame& map, const CBandProfiles& bands, const CPrintSpread& spread);

// RepairMarks for a map that holds bands: what the means of the map's columns and rows hold (the
// bands, and the mean of the display's unevenness along them) is kept at the marks as everywhere,
// and only the rest is repaired from the ring around each mark. The samples near a mark carry
// none of a band that they cannot measure, and keep those that the whole field measured for them.
void RepairMarksKeepingBands(CFrame& map, const CMapGrid& grid, int32_t radiusSquared);

}  // namespace kavrel::offset
