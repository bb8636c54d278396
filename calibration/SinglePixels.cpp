// The single pixels' search: a separable approximation of the print's profile, less its mean
// over 9 x 9 samples, screens every sample cheaply (two passes across and two down); the few that
// stand out are fitted with the profile itself against the mean of the samples around it.
#include "calibration/SinglePixels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kavrel::offset {

namespace {

constexpr int32_t kReach = CPrintSpread::kPixelReach;
constexpr int32_t kSide = CPrintSpread::kPixelSide;
// The background of a fit: the samples within this reach, outside the profile's 5 x 5.
constexpr int32_t kBackgroundReach = kReach + 2;
constexpr int32_t kBackgroundSide = 2 * kBackgroundReach + 1;
// A pixel is found where its fit stands this many deviations of the field's fits above zero:
// scanner noise, near Gaussian in a fit of many samples, stands there once in hundreds of
// millions of samples.
constexpr double kFoundMultiple = 6;
// A map sample that stands out from the mean of its eight neighbours by this many deviations of a
// fit holds an earlier calibration's correction of a single pixel.
constexpr double kRememberedMultiple = 4;
// The share of a remembered pixel's new fit added, so that the fits' noise averages out over
// calibrations instead of being written anew each time.
constexpr double kRefineGain = 0.3;
constexpr double kMedianToDeviation = 1.4826;
// At most this share of the map's samples are taken for single pixels (a thousand of a map of
// 1280 x 1024).
constexpr double kMostShare = 0.00075;
// The least deficit of a single pixel that is corrected, as a share of the field's level: below
// it, through a scan with little noise, the fits follow the scan's rounding and the print's
// detail, and the noise filter does better.
constexpr double kLeastDeficit = 0.03;

double ProfileAt(const CPrintSpread& spread, int32_t dx, int32_t dy) {
    return spread.pixelProfile[(dy + kReach) * kSide + dx + kReach];
}

// The profile's separable approximation q (p(dx, dy) ~ q(dx) q(dy)), from its column sums.
std::vector<double> SeparableProfile(const CPrintSpread& spread) {
    double total = 0;
    for (double share : spread.pixelProfile) total += share;
    std::vector<double> q(kSide, 0.0);
    if (total <= 0) return q;
    for (int32_t dx = -kReach; dx <= kReach; ++dx) {
        double column = 0;
        for (int32_t dy = -kReach; dy <= kReach; ++dy) column += ProfileAt(spread, dx, dy);
        q[dx + kReach] = column / std::sqrt(total);
    }
    return q;
}

// The fit of the separable profile at every sample whose 9 x 9 samples lie in the plane (0
// elsewhere): <m, q q - mean> / <q q, q q - mean>, the deficit of a single pixel there.
bool ScreenFits(const CWorkPlane& measured, const std::vector<double>& q, CWorkPlane& fits) {
    const int32_t w = measured.Width(), h = measured.Height();
    if (!fits.Resize(w, h)) return false;
    std::fill(fits.Data(), fits.Data() + fits.Count(), 0.0f);
    double sum = 0, squares = 0;
    for (double v : q) {
        sum += v;
        squares += v * v;
    }
    constexpr double window = kBackgroundSide * kBackgroundSide;
    const double meanWeight = sum * sum / window;
    const double norm = squares * squares - sum * sum * sum * sum / window;
    if (norm <= 0 || w < kBackgroundSide + 4 || h < kBackgroundSide) return true;
    // Across, then down: the profile's sums and the window's sums, as single floats (the fits
    // are tens of levels, far above their rounding) in loops over whole rows that the compiler
    // can vectorise. The profile and the window's reach are fixed: 5 and 9 samples.
    static_assert(kReach == 2 && kBackgroundReach == 4);
    CWorkPlane profiled(w, h), boxed(w, h);
    if (!profiled.HasData() || !boxed.HasData()) return false;
    const __m128 q0 = _mm_set1_ps(static_cast<float>(q[2]));
    const __m128 q1 = _mm_set1_ps(static_cast<float>(q[1] + q[3]) / 2);
    const __m128 q2 = _mm_set1_ps(static_cast<float>(q[0] + q[4]) / 2);
    // The profile's sum of five rows (or columns) at x: a to e, centre c; four samples at a time.
    auto profile = [&](const float* a, const float* b, const float* c, const float* d,
                       const float* e, int32_t x) {
        return _mm_add_ps(
            _mm_mul_ps(q0, _mm_loadu_ps(c + x)),
            _mm_add_ps(_mm_mul_ps(q1, _mm_add_ps(_mm_loadu_ps(b + x), _mm_loadu_ps(d + x))),
                       _mm_mul_ps(q2, _mm_add_ps(_mm_loadu_ps(a + x), _mm_loadu_ps(e + x)))));
    };
    auto sumOfNine = [](const float* const* rows, int32_t x) {
        __m128 sum = _mm_loadu_ps(rows[0] + x);
        for (int32_t k = 1; k < kBackgroundSide; ++k)
            sum = _mm_add_ps(sum, _mm_loadu_ps(rows[k] + x));
        return sum;
    };
    // The last place from which four samples fit, so that every row ends with one overlapping
    // group of four instead of a scalar rest.
    const int32_t first = kBackgroundReach, last = w - kBackgroundReach - 4;
    auto places = [&](auto&& doFour) {
        for (int32_t x = first; x < last; x += 4) doFour(x);
        doFour(last);
    };
    for (int32_t y = 0; y < h; ++y) {
        const float* m = measured.Data() + static_cast<size_t>(y) * w;
        float* across = &profiled.At(0, y);
        float* box = &boxed.At(0, y);
        const float* shifted[kBackgroundSide];
        for (int32_t k = 0; k < kBackgroundSide; ++k) shifted[k] = m + k - kBackgroundReach;
        places([&](int32_t x) {
            _mm_storeu_ps(across + x, profile(m - 2, m - 1, m, m + 1, m + 2, x));
            _mm_storeu_ps(box + x, sumOfNine(shifted, x));
        });
    }
    const __m128 weight = _mm_set1_ps(static_cast<float>(meanWeight));
    const __m128 scale = _mm_set1_ps(static_cast<float>(1 / norm));
    for (int32_t y = kBackgroundReach; y < h - kBackgroundReach; ++y) {
        const float* p[kSide];
        const float* b[kBackgroundSide];
        for (int32_t k = 0; k < kSide; ++k) p[k] = &profiled.At(0, y + k - kReach);
        for (int32_t k = 0; k < kBackgroundSide; ++k) b[k] = &boxed.At(0, y + k - kBackgroundReach);
        float* out = &fits.At(0, y);
        places([&](int32_t x) {
            const __m128 fit = _mm_sub_ps(profile(p[0], p[1], p[2], p[3], p[4], x),
                                          _mm_mul_ps(weight, sumOfNine(b, x)));
            _mm_storeu_ps(out + x, _mm_mul_ps(fit, scale));
        });
    }
    return true;
}

// The deviation of the fits over the field between the outermost marks, robustly (the median of
// their sizes, every other sample across and down), and the field's level there (the mean of the
// measurement at the same samples).
double FitDeviation(const CWorkPlane& fits, const CWorkPlane& measured, const CMapGrid& grid,
                    double& level) {
    std::vector<float> sizes;
    double sum = 0;
    const int32_t left = std::max(grid.PointX(0), kBackgroundReach);
    const int32_t right =
        std::min(grid.PointX(grid.columns - 1), fits.Width() - 1 - kBackgroundReach);
    const int32_t top = std::max(grid.PointY(0), kBackgroundReach);
    const int32_t bottom =
        std::min(grid.PointY(grid.rows - 1), fits.Height() - 1 - kBackgroundReach);
    for (int32_t y = top; y <= bottom; y += 2)
        for (int32_t x = left; x <= right; x += 2) {
            sizes.push_back(std::abs(fits.At(x, y)));
            sum += measured.At(x, y);
        }
    if (sizes.empty()) return 0;
    level = sum / static_cast<double>(sizes.size());
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    return kMedianToDeviation * *middle;
}

// Whether the fit at (x, y) is larger than at any of its eight neighbours.
bool LargestAround(const CWorkPlane& fits, int32_t x, int32_t y) {
    const float size = std::abs(fits.At(x, y));
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && std::abs(fits.At(x + dx, y + dy)) >= size) return false;
    return true;
}

// How far the old map's sample stands out from the mean of its eight neighbours (0 for a map of
// another size).
double MapStandsOut(const CFrame& map, int32_t x, int32_t y) {
    if (!map.HasData() || x < 1 || y < 1 || x + 1 >= map.m_nCols || y + 1 >= map.m_nRows) return 0;
    const uint16_t* row = map.m_pData.get() + static_cast<size_t>(y) * map.m_nCols + x;
    const size_t w = static_cast<size_t>(map.m_nCols);
    auto at = [](const uint16_t* sample) {
        return static_cast<int32_t>(static_cast<int16_t>(*sample));
    };
    const int32_t around = at(row - w - 1) + at(row - w) + at(row - w + 1) + at(row - 1) +
                           at(row + 1) + at(row + w - 1) + at(row + w) + at(row + w + 1);
    return at(row) - around / 8.0;
}

// Whether the profile's 5 x 5 samples around (x, y) reach a mark's repaired samples.
bool NearMark(const CMapGrid& grid, int32_t x, int32_t y, int32_t markRadiusSquared) {
    auto nearest = [](int32_t v, int32_t first, int32_t step, int32_t count) {
        const int32_t i = std::clamp((v - first + step / 2) / std::max(step, 1), 0, count - 1);
        return first + i * step - v;
    };
    const int32_t dx = nearest(x, grid.x, grid.stepX, grid.columns);
    const int32_t dy = nearest(y, grid.y, grid.stepY, grid.rows);
    const double reach =
        std::sqrt(static_cast<double>(markRadiusSquared)) + kReach * std::sqrt(2.0);
    return dx * dx + dy * dy <= reach * reach;
}

// Whether the samples of a fit at (x, y) reach what was left out around the scanner's dirt (a
// defect's samples and one more around them).
bool NearDirt(const CScanDefects& defects, int32_t x, int32_t y) {
    constexpr int32_t reach = kBackgroundReach + 1;
    for (const CScanDefect& d : defects.found)
        if (x + reach >= d.left && x - reach <= d.right && y + reach >= d.top &&
            y - reach <= d.bottom)
            return true;
    return false;
}

// The deficit of a single pixel at (x, y): the least-squares fit of the profile to the samples
// around it, less their background (the mean of the samples outside the profile's reach).
double FitProfile(const CWorkPlane& measured, const CPrintSpread& spread, int32_t x, int32_t y) {
    double background = 0;
    int32_t count = 0;
    for (int32_t dy = -kBackgroundReach; dy <= kBackgroundReach; ++dy)
        for (int32_t dx = -kBackgroundReach; dx <= kBackgroundReach; ++dx)
            if (std::max(std::abs(dx), std::abs(dy)) > kReach) {
                background += measured.At(x + dx, y + dy);
                ++count;
            }
    background /= count;
    double fit = 0, squares = 0;
    for (int32_t dy = -kReach; dy <= kReach; ++dy)
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const double p = ProfileAt(spread, dx, dy);
            fit += p * (measured.At(x + dx, y + dy) - background);
            squares += p * p;
        }
    return squares > 0 ? fit / squares : 0;
}

}  // namespace

bool CSinglePixels::TakeOut(CWorkPlane& measured, const CFrame& oldMap, const CMapGrid& grid,
                            const CPrintSpread& spread, const CScanDefects& defects,
                            double sampleNoise) {
    m_Found.clear();
    if (!measured.HasData() || !grid.Usable()) return true;
    CWorkPlane fits;
    if (!ScreenFits(measured, SeparableProfile(spread), fits)) return false;
    double squares = 0;
    for (double share : spread.pixelProfile) squares += share * share;
    double level = 0;
    const double deviation = std::max({FitDeviation(fits, measured, grid, level),
                                       squares > 0 ? sampleNoise / std::sqrt(squares) : 0.0,
                                       kLeastDeficit * level / kFoundMultiple});
    if (deviation <= 0) return true;
    const bool sameSize = oldMap.m_nCols == measured.Width() && oldMap.m_nRows == measured.Height();
    // No fit reaches the edge band, whose samples only repeat the next one in.
    const int32_t margin = std::max(spread.edgeBand, 0) + kBackgroundReach;
    for (int32_t y = margin; y < measured.Height() - margin; ++y)
        for (int32_t x = margin; x < measured.Width() - margin; ++x) {
            // Only weak pixels, which lighten the scan: a sharp dip that darkens it may be dirt
            // too faint to be left out, and the noise filter keeps it from building up.
            const bool found =
                fits.At(x, y) >= kFoundMultiple * deviation && LargestAround(fits, x, y);
            const bool remembered =
                !found && sameSize &&
                std::abs(MapStandsOut(oldMap, x, y)) >= kRememberedMultiple * deviation;
            if ((!found && !remembered) || NearMark(grid, x, y, spread.markRadiusSquared) ||
                NearDirt(defects, x, y))
                continue;
            m_Found.push_back({x, y, found ? 1.0 : kRefineGain});
        }
    // Single pixels that differ from their neighbours are rare; where many stand out, the
    // display's fine structure shows through a scan with little noise, which the fits of isolated
    // pixels would overshoot where they overlap, and the noise filter keeps it.
    if (static_cast<double>(m_Found.size()) > kMostShare * static_cast<double>(measured.Count())) {
        m_Found.clear();
        return true;
    }
    for (CFound& pixel : m_Found) {
        const double deficit = FitProfile(measured, spread, pixel.x, pixel.y);
        for (int32_t dy = -kReach; dy <= kReach; ++dy)
            for (int32_t dx = -kReach; dx <= kReach; ++dx)
                measured.At(pixel.x + dx, pixel.y + dy) -=
                    static_cast<float>(deficit * ProfileAt(spread, dx, dy));
        pixel.correction *= deficit;
    }
    return true;
}

void CSinglePixels::AddTo(CFrame& increment) const {
    if (!increment.HasData()) return;
    for (const CFound& pixel : m_Found) {
        if (pixel.x >= increment.m_nCols || pixel.y >= increment.m_nRows) continue;
        uint16_t& sample =
            increment.m_pData[static_cast<size_t>(pixel.y) * increment.m_nCols + pixel.x];
        sample =
            static_cast<uint16_t>(sample + static_cast<int32_t>(std::lround(pixel.correction)));
    }
}

}  // namespace kavrel::offset
