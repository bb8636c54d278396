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
// millions of samples. Not lower for every fit: at five and a half, the steps of a banded display
// through a crooked print stood out as single pixels in many more places (see kMarginalMultiple).
constexpr double kFoundMultiple = 6;
// A pixel that stands this many deviations high, but less than kFoundMultiple, is found where the
// profile explains its 9 x 9 samples as well as the noise allows: what is left of them after the
// background and the fitted profile scatters by at most kAloneResidual times a sample's noise.
// A weak pixel that falls badly between the scan's samples stands there, and leaves 0.8 to 1.25
// times the noise; a band's step through a crooked print, whose corners stand there too, leaves
// 1.25 to 2.1 times it.
constexpr double kMarginalMultiple = 5.5;
constexpr double kAloneResidual = 1.25;
// From kFoundMultiple to this many deviations, what the profile leaves may scatter by up to
// kStepResidual times a sample's noise. The corners of a band's steps through a print 0.4
// degrees crooked stand 6 to 7.3 deviations high and leave 1.36 to 2.26 times the noise; weak
// pixels standing there (through a print spreading light as a Gaussian of one pixel) leave at
// most 1.33 times it. Above, the test is not made: a strong pixel leaves more (up to 1.44 times
// the noise through a sharp print, standing 16 deviations high or more), as the marks' mean
// profile fits it only as well as its place among the samples allows.
constexpr double kStepMultiple = 8;
constexpr double kStepResidual = 1.4;
// A map sample that stands out from the mean of its eight neighbours by this many deviations of a
// fit holds an earlier calibration's correction of a single pixel.
constexpr double kRememberedMultiple = 4;
// The share of a remembered pixel's new fit added, so that the fits' noise averages out over
// calibrations instead of being written anew each time (to about 0.3 of a fit's deviation).
constexpr double kRefineGain = 0.2;
// A pixel is found only where the measurement alone, without the old map's fine structure,
// stands this many deviations above zero too.
constexpr double kOwnMultiple = 2;
// No new pixel is found this near (in pixels across and down) to a remembered correction: a
// correction that the print does not follow exactly leaves a dip in the search a pixel or two
// beside it, and a pixel found there would freeze the two, each keeping the other from being
// refined. The remembered correction is refined, or moves to a weaker neighbour, instead.
constexpr int32_t kRememberedReach = 2;
// A remembered correction moves to a neighbour whose fit, without it, is larger than its own by
// this many deviations of a fit: through a print spreading light as a Gaussian of one pixel at
// 1.5 samples per pixel, the weak pixel's fit often stands only about one deviation above its
// neighbour's, the difference scattering by half a deviation. With a margin of 1.5, a correction
// on the wrong neighbour stayed there for ten calibrations, each showing the weak pixel higher by
// 0.3 to 1.5. At 1, noise moves a right correction to a neighbour about once in eight thousand
// looks at one, and the next calibration or two move it back.
constexpr double kMoveMargin = 1.0;
// A new pixel takes back a correction of at least this many deviations of a fit that a neighbour
// holds.
constexpr double kTakenBackMultiple = 2;
// A remembered correction is taken back whole where the print shows that it overshoots by this
// share of itself or more: for a weak pixel that it corrects, that is four deviations of a fit
// away through a print spreading light as a Gaussian of one pixel at 1.5 samples per pixel.
constexpr double kWrongShare = 0.8;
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
// `profiled` and `boxed` are scratch planes, resized as needed.
bool ScreenFits(const CWorkPlane& measured, const std::vector<double>& q, CWorkPlane& fits,
                CWorkPlane& profiled, CWorkPlane& boxed) {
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
    if (!profiled.Resize(w, h) || !boxed.Resize(w, h)) return false;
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

// Whether the old map holds an earlier calibration's correction of the single pixel (x, y): its
// sample stands out from its eight neighbours by `limit` or more, and by more than any of them
// does (each neighbour of a large correction stands out by an eighth of it, the other way).
bool HoldsCorrection(const CFrame& map, int32_t x, int32_t y, double limit) {
    const double size = std::abs(MapStandsOut(map, x, y));
    if (size < limit) return false;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && std::abs(MapStandsOut(map, x + dx, y + dy)) >= size)
                return false;
    return true;
}

// The sample within `reach` of (x, y) that holds the largest correction of a single pixel of at
// least `limit` (HoldsCorrection), if any: at (toX, toY), by `held`.
bool NeighbourHolding(const CFrame& map, int32_t x, int32_t y, double limit, int32_t& toX,
                      int32_t& toY, double& held, int32_t reach = 1) {
    held = 0;
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx) {
            const double standsOut = MapStandsOut(map, x + dx, y + dy);
            if ((dx == 0 && dy == 0) || standsOut <= held ||
                !HoldsCorrection(map, x + dx, y + dy, limit))
                continue;
            held = standsOut;
            toX = x + dx;
            toY = y + dy;
        }
    return held > 0;
}

// A correction of a single pixel that the old map holds: how far its sample stands out.
struct CHeld {
    int32_t x, y;
    double standsOut;
};

// The old map's fine structure as the print shows it, added to `measured` in `combined`: the map
// less its column and row means (a panel's bands, which the measurement no longer holds), spread
// by the profile's separable approximation (across into `across`, then down). A weak pixel that
// an earlier calibration did not find has had its dip partly filled by a faint bump in the map
// around it, which the noise filter let through and the smoothing spread: in the measurement it
// then stands lower each calibration, while the pixel itself stays as weak. With the map's share
// added, it stands as high as it did at first. The corrections of single pixels that the map
// holds (HoldsCorrection at `singleLimit`) are listed in `held`, row by row.
bool AddMapAsPrinted(const CWorkPlane& measured, const CFrame& oldMap, const std::vector<double>& q,
                     double singleLimit, CWorkPlane& across, CWorkPlane& combined,
                     std::vector<CHeld>& held) {
    const int32_t w = measured.Width(), h = measured.Height();
    held.clear();
    if (!across.Resize(w, h) || !combined.Resize(w, h)) return false;
    const uint16_t* map = oldMap.m_pData.get();
    // Sums of 16-bit samples: exact in 64 bits.
    std::vector<int64_t> columnSums(static_cast<size_t>(w), 0);
    std::vector<double> rowMeans(static_cast<size_t>(h), 0.0);
    int64_t sum = 0;
    for (int32_t y = 0; y < h; ++y) {
        const int16_t* row = reinterpret_cast<const int16_t*>(map) + static_cast<size_t>(y) * w;
        int64_t rowSum = 0;
        for (int32_t x = 0; x < w; ++x) {
            columnSums[x] += row[x];
            rowSum += row[x];
        }
        rowMeans[y] = static_cast<double>(rowSum) / w;
        sum += rowSum;
    }
    std::vector<float> columnMeans(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        columnMeans[x] = static_cast<float>(static_cast<double>(columnSums[x]) / h);
    const double total = static_cast<double>(sum) / (static_cast<double>(w) * h);
    // A sample stands out by singleLimit where eight times that reaches this.
    const int32_t eightfoldLimit = static_cast<int32_t>(std::ceil(8 * singleLimit));
    // The single pixels that earlier calibrations corrected stand out from their eight
    // neighbours: they take the neighbours' mean, since a remembered pixel is refined from the
    // measurement, and its correction, printed, would pass for a weak neighbour.
    static_assert(kReach == 2);
    std::vector<float> fine(static_cast<size_t>(w) + 2 * kReach);
    std::vector<int32_t> columnsOfThree(static_cast<size_t>(w));
    const float q0 = static_cast<float>(q[0]), q1 = static_cast<float>(q[1]),
                q2 = static_cast<float>(q[2]), q3 = static_cast<float>(q[3]),
                q4 = static_cast<float>(q[4]);
    for (int32_t y = 0; y < h; ++y) {
        const int16_t* rows[3] = {
            reinterpret_cast<const int16_t*>(map) + static_cast<size_t>(std::max(y - 1, 0)) * w,
            reinterpret_cast<const int16_t*>(map) + static_cast<size_t>(y) * w,
            reinterpret_cast<const int16_t*>(map) +
                static_cast<size_t>(std::min(y + 1, h - 1)) * w};
        for (int32_t x = 0; x < w; ++x) columnsOfThree[x] = rows[0][x] + rows[1][x] + rows[2][x];
        const float rowMean = static_cast<float>(rowMeans[y] - total);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t own = rows[1][x];
            const int32_t ring = columnsOfThree[std::max(x - 1, 0)] + columnsOfThree[x] +
                                 columnsOfThree[std::min(x + 1, w - 1)] - own;
            // Eight times how far the sample stands out, exactly.
            const int32_t eightfold = 8 * own - ring;
            float sample = static_cast<float>(own);
            if (std::abs(eightfold) >= eightfoldLimit &&
                HoldsCorrection(oldMap, x, y, singleLimit)) {
                sample = static_cast<float>(ring) / 8;
                held.push_back({x, y, eightfold / 8.0});
            }
            fine[x + kReach] = sample - columnMeans[x] - rowMean;
        }
        // The edges repeated, so that the profile's reach needs no bounds.
        for (int32_t k = 0; k < kReach; ++k) {
            fine[k] = fine[kReach];
            fine[w + kReach + k] = fine[w + kReach - 1];
        }
        float* out = &across.At(0, y);
        const float* f = fine.data() + kReach;
        for (int32_t x = 0; x < w; ++x)
            out[x] = q0 * f[x - 2] + q1 * f[x - 1] + q2 * f[x] + q3 * f[x + 1] + q4 * f[x + 2];
    }
    for (int32_t y = 0; y < h; ++y) {
        const float* rows[kSide];
        for (int32_t k = -kReach; k <= kReach; ++k)
            rows[k + kReach] = &across.At(0, std::clamp(y + k, 0, h - 1));
        const float* m = measured.Data() + static_cast<size_t>(y) * w;
        float* out = &combined.At(0, y);
        for (int32_t x = 0; x < w; ++x)
            out[x] = m[x] + (q0 * rows[0][x] + q1 * rows[1][x] + q2 * rows[2][x] + q3 * rows[3][x] +
                             q4 * rows[4][x]);
    }
    return true;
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

// The background of a fit at (x, y): the mean of the samples (sampleAt(x, y)) within
// kBackgroundReach, outside the profile's reach.
template <typename SampleAt>
double BackgroundOf(const SampleAt& sampleAt, int32_t x, int32_t y) {
    double background = 0;
    int32_t count = 0;
    for (int32_t dy = -kBackgroundReach; dy <= kBackgroundReach; ++dy)
        for (int32_t dx = -kBackgroundReach; dx <= kBackgroundReach; ++dx)
            if (std::max(std::abs(dx), std::abs(dy)) > kReach) {
                background += sampleAt(x + dx, y + dy);
                ++count;
            }
    return background / count;
}

// How far what the profile leaves of the 9 x 9 samples of a fit that stands `standing` deviations
// high (less than kStepMultiple) may scatter, in a sample's noise.
double ResidualAllowed(double standing) {
    return standing >= kFoundMultiple ? kStepResidual : kAloneResidual;
}

// The deficit of a single pixel at (x, y): the least-squares fit of the profile to the samples
// around it (sampleAt(x, y)), less their background.
template <typename SampleAt>
double FitProfileTo(const SampleAt& sampleAt, const CPrintSpread& spread, int32_t x, int32_t y) {
    const double background = BackgroundOf(sampleAt, x, y);
    double fit = 0, squares = 0;
    for (int32_t dy = -kReach; dy <= kReach; ++dy)
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const double p = ProfileAt(spread, dx, dy);
            fit += p * (sampleAt(x + dx, y + dy) - background);
            squares += p * p;
        }
    return squares > 0 ? fit / squares : 0;
}

double FitProfile(const CWorkPlane& measured, const CPrintSpread& spread, int32_t x, int32_t y) {
    return FitProfileTo([&](int32_t u, int32_t v) { return measured.At(u, v); }, spread, x, y);
}

// How far the samples within kBackgroundReach of (x, y) scatter about their background and the
// profile fitted there (the root of their mean square).
double FitResidual(const CWorkPlane& plane, const CPrintSpread& spread, int32_t x, int32_t y) {
    auto sampleAt = [&](int32_t u, int32_t v) { return static_cast<double>(plane.At(u, v)); };
    const double background = BackgroundOf(sampleAt, x, y);
    const double fit = FitProfileTo(sampleAt, spread, x, y);
    double squares = 0;
    for (int32_t dy = -kBackgroundReach; dy <= kBackgroundReach; ++dy)
        for (int32_t dx = -kBackgroundReach; dx <= kBackgroundReach; ++dx) {
            const bool profiled = std::max(std::abs(dx), std::abs(dy)) <= kReach;
            const double left = sampleAt(x + dx, y + dy) - background -
                                (profiled ? fit * ProfileAt(spread, dx, dy) : 0.0);
            squares += left * left;
        }
    return std::sqrt(squares / (kBackgroundSide * kBackgroundSide));
}

// The fit at (x, y) of the measurement as it would be without the correction `correction` of the
// single pixel at (cx, cy): its spread, by the profile, added back.
double FitWithoutCorrection(const CWorkPlane& measured, const CPrintSpread& spread, int32_t x,
                            int32_t y, int32_t cx, int32_t cy, double correction) {
    return FitProfileTo(
        [&](int32_t u, int32_t v) {
            const int32_t dx = u - cx, dy = v - cy;
            const bool reached = std::abs(dx) <= kReach && std::abs(dy) <= kReach;
            return measured.At(u, v) + (reached ? correction * ProfileAt(spread, dx, dy) : 0.0);
        },
        spread, x, y);
}

// Whether a neighbour of the pixel (x, y), which an earlier calibration corrected by `held`, is
// the weak one: through a print spreading light the fits of neighbours differ by little, and
// noise now and then gives the wrong one the larger fit. Without the correction, the measurement
// shows where the weak pixel lies; the correction moves to the neighbour whose fit is larger by
// `margin` (so that noise does not move it to and fro) and at least `leastFit`, and which holds
// no correction of its own. Neighbours within `edge` of the plane's edges are not looked at.
bool FindsNeighbourWeaker(const CWorkPlane& measured, const CPrintSpread& spread,
                          const CFrame& oldMap, const CMapGrid& grid, const CScanDefects& defects,
                          int32_t x, int32_t y, double held, double rememberedLimit, double margin,
                          double leastFit, int32_t edge, int32_t& toX, int32_t& toY,
                          double& deficit) {
    const double own = FitWithoutCorrection(measured, spread, x, y, x, y, held);
    double best = std::max(own + margin, leastFit);
    bool moved = false;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int32_t u = x + dx, v = y + dy;
            if (u < edge || v < edge || u >= measured.Width() - edge ||
                v >= measured.Height() - edge)
                continue;
            const double fit = FitWithoutCorrection(measured, spread, u, v, x, y, held);
            if (fit < best || std::abs(MapStandsOut(oldMap, u, v)) >= rememberedLimit ||
                NearMark(grid, u, v, spread.markRadiusSquared) || NearDirt(defects, u, v))
                continue;
            best = fit;
            toX = u;
            toY = v;
            moved = true;
        }
    if (moved) deficit = best;
    return moved;
}

}  // namespace

bool CSinglePixels::TakeOut(CWorkPlane& measured, const CFrame& oldMap, const CMapGrid& grid,
                            const CPrintSpread& spread, const CScanDefects& defects,
                            double sampleNoise) {
    CSinglePixelPlanes planes;
    return TakeOut(measured, oldMap, grid, spread, defects, sampleNoise, planes);
}

bool CSinglePixels::TakeOut(CWorkPlane& measured, const CFrame& oldMap, const CMapGrid& grid,
                            const CPrintSpread& spread, const CScanDefects& defects,
                            double sampleNoise, CSinglePixelPlanes& planes) {
    m_Found.clear();
    if (!measured.HasData() || !grid.Usable()) return true;
    const std::vector<double> q = SeparableProfile(spread);
    CWorkPlane& fits = planes.fits;
    CWorkPlane& profiled = planes.first;
    CWorkPlane& boxed = planes.second;
    CWorkPlane& combined = planes.combined;
    if (!ScreenFits(measured, q, fits, profiled, boxed)) return false;
    double squares = 0;
    for (double share : spread.pixelProfile) squares += share * share;
    double level = 0;
    const double deviation = std::max({FitDeviation(fits, measured, grid, level),
                                       squares > 0 ? sampleNoise / std::sqrt(squares) : 0.0,
                                       kLeastDeficit * level / kFoundMultiple});
    if (deviation <= 0) return true;
    // The search sees the measurement with the old map's fine structure as printed added; the
    // deficits that are taken out and refined are the measurement's own.
    const bool sameSize = oldMap.HasData() && oldMap.m_nCols == measured.Width() &&
                          oldMap.m_nRows == measured.Height();
    std::vector<CHeld> held;
    if (sameSize && (!AddMapAsPrinted(measured, oldMap, q, kRememberedMultiple * deviation,
                                      profiled, combined, held) ||
                     !ScreenFits(combined, q, fits, profiled, boxed)))
        return false;
    const CWorkPlane& searched = sameSize ? combined : measured;
    // A marginal pixel's fit reaches the least deficit too (kFoundMultiple deviations always do).
    const double marginalLimit = std::max(kMarginalMultiple * deviation, kLeastDeficit * level);
    // No fit reaches the edge band, whose samples only repeat the next one in.
    const int32_t margin = std::max(spread.edgeBand, 0) + kBackgroundReach;
    size_t nextHeld = 0;
    for (int32_t y = margin; y < measured.Height() - margin; ++y)
        for (int32_t x = margin; x < measured.Width() - margin; ++x) {
            // A pixel that an earlier calibration corrected stands out in the map, and is refined
            // rather than corrected anew, so that the fits' noise averages out.
            while (nextHeld < held.size() &&
                   (held[nextHeld].y < y || (held[nextHeld].y == y && held[nextHeld].x < x)))
                ++nextHeld;
            const bool remembered =
                nextHeld < held.size() && held[nextHeld].y == y && held[nextHeld].x == x;
            const double standsOut = remembered ? held[nextHeld].standsOut : 0.0;
            // Only weak pixels, which lighten the scan: a sharp dip that darkens it may be dirt
            // too faint to be left out, and the noise filter keeps it from building up. The
            // measurement must show a dip of its own there: the map's fine structure alone (a
            // panel's texture that the noise filter let through) is no weak pixel. Below
            // kStepMultiple deviations the profile must explain the samples around the pixel
            // (ResidualAllowed): the corners of a band's steps through a crooked print stand as
            // high. Near a remembered pixel nothing new is found: the remembered correction moves
            // here if it must.
            int32_t neighbourX = 0, neighbourY = 0;
            double neighbourHeld = 0;
            const bool found =
                !remembered && fits.At(x, y) >= marginalLimit && LargestAround(fits, x, y) &&
                FitProfile(measured, spread, x, y) >= kOwnMultiple * deviation &&
                !(sameSize &&
                  NeighbourHolding(oldMap, x, y, kRememberedMultiple * deviation, neighbourX,
                                   neighbourY, neighbourHeld, kRememberedReach)) &&
                (fits.At(x, y) >= kStepMultiple * deviation ||
                 FitResidual(searched, spread, x, y) <=
                     ResidualAllowed(fits.At(x, y) / deviation) * sampleNoise);
            if ((!found && !remembered) || NearMark(grid, x, y, spread.markRadiusSquared) ||
                NearDirt(defects, x, y))
                continue;
            m_Found.push_back(
                {x, y, found ? FitProfile(searched, spread, x, y) : standsOut, !found});
        }
    // Single pixels that differ from their neighbours are rare; where many stand out, the
    // display's fine structure shows through a scan with little noise, which the fits of isolated
    // pixels would overshoot where they overlap, and the noise filter keeps it.
    if (static_cast<double>(m_Found.size()) > kMostShare * static_cast<double>(measured.Count())) {
        m_Found.clear();
        return true;
    }
    auto takeOut = [&](int32_t x, int32_t y, double deficit) {
        for (int32_t dy = -kReach; dy <= kReach; ++dy)
            for (int32_t dx = -kReach; dx <= kReach; ++dx)
                measured.At(x + dx, y + dy) -=
                    static_cast<float>(deficit * ProfileAt(spread, dx, dy));
    };
    // Each pixel adds at most one more (a correction taken back or moved), so that `pixel`
    // stays valid.
    const size_t count = m_Found.size();
    m_Found.reserve(2 * count);
    auto listed = [&](int32_t x, int32_t y) {
        return std::any_of(m_Found.begin(), m_Found.end(),
                           [&](const CFound& f) { return f.x == x && f.y == y; });
    };
    for (size_t i = 0; i < count; ++i) {
        CFound& pixel = m_Found[i];
        if (!pixel.remembered) {
            // A new pixel: its whole deficit, the part that the map's bump around it hid
            // included, goes to the map. A smaller correction that a neighbour holds was most
            // likely put there instead of on this pixel (the fits of neighbours differ by
            // little), and refined down since: it is taken back.
            takeOut(pixel.x, pixel.y, FitProfile(measured, spread, pixel.x, pixel.y));
            int32_t heldX = 0, heldY = 0;
            double held = 0;
            if (sameSize &&
                NeighbourHolding(oldMap, pixel.x, pixel.y, kTakenBackMultiple * deviation, heldX,
                                 heldY, held) &&
                !listed(heldX, heldY)) {
                takeOut(heldX, heldY, -held);
                m_Found.push_back({heldX, heldY, -held, true});
            }
            continue;
        }
        const double held = pixel.correction;
        int32_t movedX = 0, movedY = 0;
        double movedDeficit = 0;
        if (FindsNeighbourWeaker(searched, spread, oldMap, grid, defects, pixel.x, pixel.y, held,
                                 kRememberedMultiple * deviation, kMoveMargin * deviation,
                                 kRememberedMultiple * deviation, margin, movedX, movedY,
                                 movedDeficit) &&
            !listed(movedX, movedY)) {
            // The correction was put on a neighbour of the weak pixel: it moves there whole, as
            // the mean of what it was and of the neighbour's fit. One calibration's fit scatters
            // by a deviation, and the correction has been refined over calibrations; a right
            // correction that noise moved away comes back as it was.
            takeOut(movedX, movedY, movedDeficit);
            takeOut(pixel.x, pixel.y, -held);
            pixel.correction = -held;
            m_Found.push_back({movedX, movedY, (movedDeficit + held) / 2, false});
            continue;
        }
        // A remembered pixel is refined by a share of what is left of its deficit, the part that
        // a bump in the map around it hides included (refined by the measurement alone, the
        // correction would shrink until pixel and bump together look even in the print), or
        // corrected by it whole where that still stands out as a new pixel would. Only a bump
        // that adds light is such a part: where the map is darker around the pixel (a panel's
        // texture at its bands' corners), the measurement alone says what is left.
        const double own = FitProfile(measured, spread, pixel.x, pixel.y);
        const double deficit =
            own + std::max(FitProfile(searched, spread, pixel.x, pixel.y) - own, 0.0);
        takeOut(pixel.x, pixel.y, own);
        if (deficit <= -kWrongShare * held) {
            // The print shows the pixel lighter than its neighbours by most of what its
            // correction adds: noise, or a band's step through a crooked print, stood out as a
            // weak pixel there. The correction goes whole; refined away by shares it would fall
            // below what is remembered and stay for good.
            pixel.correction = -held;
            continue;
        }
        pixel.correction = deficit >= kFoundMultiple * deviation ? deficit : kRefineGain * deficit;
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
