// The offset calculation by pixel rules, in the order of its steps: locate the marks, measure
// every map sample, take out a panel's bands, repair the marks, leave out the scanner's dirt,
// repeat the edges, take out single weak pixels, keep what stands above the noise, then smooth,
// add the bands, the single pixels and the old map, repair the sum, remove the mean and save.
#include "calibration/PixelRules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "calibration/BandProfiles.h"
#include "calibration/CommonSteps.h"
#include "calibration/MarkGrid.h"
#include "calibration/NoiseFilter.h"
#include "calibration/PixelMeasurement.h"
#include "calibration/ScanDefects.h"
#include "calibration/SinglePixels.h"
#include "calibration/WorkPlane.h"

namespace kavrel::offset {

namespace {

// The scan measured at every map sample, the panel's bands taken out, the marks' light and the
// scanner's dirt left out; false
// when the grid cannot be located or a buffer is missing.
bool MeasureWithoutDirt(const CMarkGrid& marks, const CFrame& scan, COffsetWorkspace& work,
                        CPrintSpread& spread, CBandProfiles& bands, double& noise,
                        CScanDefects& defects) {
    CWorkPlane& increment = work.Measured();
    if (!marks.Grid().Usable() || !increment.Resize(marks.Grid().width, marks.Grid().height))
        return false;
    MeasureEveryPixel(marks, scan, increment);
    // A panel's bands, found along the whole field, are taken out before anything repairs or
    // filters single samples, and added to the map whole. The marks' profile is measured without
    // them: the bands around the marks would otherwise count as the marks' light. The edge band
    // that the bands leave out comes from a first estimate.
    bands = SeparateBands(increment, marks.Grid(), EstimatePrintSpread(increment, marks).edgeBand);
    spread = EstimatePrintSpread(increment, marks);
    // The light of the marks and of the picture's edges is no measure of the display: the
    // samples it reaches take their values from beyond it before anything spreads them further.
    RepairMarks(increment, marks.Grid(), spread.markRadiusSquared);
    noise = std::max(EstimateSampleNoise(increment, marks.Grid(), spread.markRadiusSquared,
                                         work.NoiseSizes()),
                     RoundingNoise(scan, marks));
    // Neither are the scanner's dust and hairs: they take their values from around them before
    // the edges are repeated from the samples next to them.
    defects = LeaveOutScanDefects(increment, marks.Grid(), spread, noise);
    return true;
}

// Single pixels are searched for where the scan's noise is at least this many times what the
// rounding of its bytes scatters.
constexpr double kSinglePixelNoise = 2;

// The map's increment, measured from the scan and freed of what the marks, the edges, the
// scanner's dirt and the noise put into it, the panel's bands taken out into `bands` and the
// single pixels' spread into `singles`;
// false when the grid cannot be located, a buffer is missing or so much dirt is left out that the
// map cannot be trusted.
bool MeasureIncrement(const CFrame& map, const CFrame& scan, const CBorderBox& box,
                      COffsetWorkspace& work, CPrintSpread& spread, CBandProfiles& bands,
                      CSinglePixels& singles) {
    const CMarkGrid marks(map, scan, box);
    double noise = 0;
    CScanDefects defects;
    if (!MeasureWithoutDirt(marks, scan, work, spread, bands, noise, defects) ||
        defects.TooMany())
        return false;
    CWorkPlane& increment = work.Measured();
    RepeatEdges(increment, spread.edgeBand);
    // Single weak pixels, through a scan with noise of its own: without it, the contours of the
    // scan's rounding are sharp enough to pass for them. The map kept so far remembers the single
    // pixels that earlier calibrations corrected.
    if (noise >= kSinglePixelNoise * RoundingNoise(scan, marks)) {
        CFrame kept;
        kept.Load(map.m_strFileName);
        if ((!kept.HasData() && kept.m_nCount > 0) ||
            !singles.TakeOut(increment, kept, marks.Grid(), spread, defects, noise,
                             work.SinglePixels()))
            return false;
    }
    return KeepWhatStandsAboveNoise(increment, marks.Grid(), noise, spread.edgeBand,
                                    work.Coarse());
}

// v rounded to the nearest integer, halves away from zero, as std::lround rounds it: a float of
// magnitude below 2^23 less its integer part is exact, and from 2^23 on a float is an integer.
int32_t RoundToInt(float v) {
    constexpr float kNearZero = 1e9f;
    if (!(v > -kNearZero && v < kNearZero)) return static_cast<int32_t>(std::lround(v));
    const int32_t truncated = static_cast<int32_t>(v);
    const float fraction = v - static_cast<float>(truncated);
    return truncated + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
}

// The map's samples, each the increment rounded to the nearest level (the map has the
// increment's size): four at a time as RoundToInt rounds them, where all four lie within its
// range of a single step.
void WriteRounded(const CWorkPlane& increment, CFrame& map) {
    const float* from = increment.Data();
    uint16_t* to = map.m_pData.get();
    const size_t count = std::min(increment.Count(), static_cast<size_t>(map.m_nCount));
    const __m128 above = _mm_set1_ps(-1e9f), below = _mm_set1_ps(1e9f);
    const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(from + i);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(v, above), _mm_cmplt_ps(v, below))) != 15) {
            for (size_t k = i; k < i + 4; ++k) to[k] = static_cast<uint16_t>(RoundToInt(from[k]));
            continue;
        }
        const __m128i truncated = _mm_cvttps_epi32(v);
        const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(truncated));
        // The masks are -1 where true: one up where the fraction reaches a half, one down where
        // it reaches minus a half.
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, half));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, minusHalf));
        const __m128i rounded = _mm_add_epi32(_mm_sub_epi32(truncated, up), down);
        // The low 16 bits of each, sign-extended, so that packing them saturates nothing.
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(rounded, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(low, low));
    }
    for (; i < count; ++i) to[i] = static_cast<uint16_t>(RoundToInt(from[i]));
}

}  // namespace

bool FindScanDefects(const CFrame& map, const CFrame& scan, const CBorderBox& box,
                     CScanDefects& defects) {
    COffsetWorkspace work;
    const CMarkGrid marks(map, scan, box);
    CPrintSpread spread;
    CBandProfiles bands;
    double noise = 0;
    return MeasureWithoutDirt(marks, scan, work, spread, bands, noise, defects);
}

void UpdateOffsetMapByPixels(CFrame& map, const CFrame& scan, const CBorderBox& box,
                             COffsetWorkspace& work) {
    if (!map.HasData() || map.m_nCols != map.m_nNominalWidth || map.m_nRows != map.m_nNominalHeight)
        return;
    CPrintSpread spread;
    CBandProfiles bands;
    CSinglePixels singles;
    if (!MeasureIncrement(map, scan, box, work, spread, bands, singles)) return;
    WriteRounded(work.Measured(), map);
    // The smoothing is for what single samples measure; the bands, measured over the whole field,
    // are added as found, and a single pixel's correction after it, which would spread it over
    // its neighbours.
    if (!SmoothAsConfigured(map, ReadUnsharpenOffset)) return;
    AddBands(map, bands, spread);
    singles.AddTo(map);
    if (!AddOldMap(map)) return;
    // The same repairs in the sum, so that a map made by other rules, or before the print's
    // spread was known, loses what it holds at the marks and the edges; at the marks, what the
    // map's column and row means hold (its bands) is kept.
    const CMapGrid grid(map);
    RepeatEdges(map, spread.edgeBand);
    RepairMarksKeepingBands(map, grid, spread.markRadiusSquared);
    map.AddConstant(-map.Mean());
    map.Save(map.m_strFileName);
}

}  // namespace kavrel::offset
