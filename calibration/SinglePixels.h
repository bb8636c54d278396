// Single display pixels that differ from their neighbours (a weak pixel, a tenth darker), found in
// the measured map and corrected as a whole. Through a print that spreads light, such a pixel shows
// as a dip of its neighbours' depth too, the print's own spread of one pixel: the noise filter
// would shrink it as fine detail and the smoothing spread its correction, so that calibration
// after calibration would leave it nearly as it was. Each is found by the print's own profile of a
// single pixel (a matched filter), its spread taken out of the measurement, and its whole deficit
// put on its own map sample after the filter and the smoothing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/NonCopyable.h"
#include "calibration/CommonSteps.h"
#include "calibration/PixelMeasurement.h"
#include "calibration/ScanDefects.h"
#include "calibration/WorkPlane.h"
#include "image/Frame.h"

namespace kavrel::offset {

class CSinglePixels : private CNonCopyable {
public:
    CSinglePixels() = default;
    virtual ~CSinglePixels() = default;

    // Finds the single pixels in `measured` (the repaired measurement, edges repeated) and takes
    // their spread out of it. A pixel is found where the print's profile fits the measurement far
    // above the noise of such a fit, or, at a smaller share of its deficit, where the old map
    // already holds a single pixel's correction, which a later calibration refines. Where the
    // samples of a fit reach the scanner's dirt, which was left out, or a mark, nothing is found.
    // False, with nothing found and the measurement unchanged, when no buffer could be had.
    // `sampleNoise` is the noise deviation of one measured sample, below which no fit's
    // deviation is taken to lie (a scan without noise of its own has its bytes' rounding).
    bool TakeOut(CWorkPlane& measured, const CFrame& oldMap, const CMapGrid& grid,
                 const CPrintSpread& spread, const CScanDefects& defects, double sampleNoise);
    // The same with the planes of the search kept by the caller.
    bool TakeOut(CWorkPlane& measured, const CFrame& oldMap, const CMapGrid& grid,
                 const CPrintSpread& spread, const CScanDefects& defects, double sampleNoise,
                 CSinglePixelPlanes& planes);
    // Adds each found pixel's correction to its own sample of `increment` (the map's size; its
    // samples hold the increment as the map keeps levels, modulo 2^16).
    void AddTo(CFrame& increment) const;

    size_t Count() const { return m_Found.size(); }

private:
    struct CFound {
        int32_t x, y;
        // While searching, a remembered pixel's correction held in the map.
        double correction;
        bool remembered;
    };
    std::vector<CFound> m_Found;
};

}  // namespace kavrel::offset
