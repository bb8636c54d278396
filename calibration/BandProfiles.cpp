// Finding a panel's bands in the measured map, frequency by frequency along the mean of every
// column and every row.
#include "calibration/BandProfiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <type_traits>
#include <utility>

#include "base/NonCopyable.h"
#include "calibration/NoiseFilter.h"

namespace kavrel::offset {

namespace {

// What varies more slowly along a profile than a Gaussian of this many samples is the display's
// smooth unevenness, which the noise filter's coarse part keeps; it is left out of the profiles,
// so that a bright spot's mean along its columns is not taken for a band.
constexpr double kSmoothSigma = 16.0;
// The Gaussian of kSmoothSigma is taken to three deviations.
constexpr int32_t kSmoothReach = 48;
static_assert(kSmoothReach == static_cast<int32_t>(3 * kSmoothSigma));
// A frequency is kept by a non-negative garrote at this many times its noise deviation.
constexpr double kBandNoiseMultiple = 4.0;
// The noise at a frequency is the mean power of the noise profile over this many frequencies on
// either side.
constexpr int32_t kNoiseNeighbours = 8;
// Frequencies that the print and the scan pass less than this share of are corrected only where
// they stand clear of noise and folds (kSureMultiple, kFoldSlope): repeated calibrations would
// otherwise integrate whatever else the scan shows there, magnified by the share's inverse.
// Through a print spreading light as a Gaussian of one display pixel, this leaves out only the
// finest frequencies, within about 1/32 cycle per pixel of one cycle in two pixels.
constexpr double kLeastShare = 0.005;
// The cautious restoring gain share / (share^2 + kSoftShare^2) is the share's inverse where the
// share is large and at most 1 / (2 kSoftShare) where it is small, so that an error of the share
// or of the measurement never makes a calibration overshoot by much: a calibration corrects a
// small part of what the scan shows (4 % of it at a share of 0.02). It is nothing below
// kLeastCautiousShare.
constexpr double kSoftShare = 0.1;
constexpr double kLeastCautiousShare = 0.015;
// Below kSureShare, a frequency that stands clear of noise and folds is restored with
// kSureSoftShare in place of kSoftShare: nearly whole, and at most by 50.
constexpr double kSureShare = 0.2;
constexpr double kSureSoftShare = 0.01;
// Clear of noise: at this many times the frequency's noise deviation a frequency is restored
// whole less what the garrote at kBandNoiseMultiple takes (frequencies of a profile without bands
// reach four to eight times their noise, now and then, where steep bands stand at ten to forty).
constexpr double kSureMultiple = 5.0;
// Clear of folds: the scan's samples straddle the pixels' edges at a phase that changes from one
// column to the next, and a straddling sample moves what a pixel's mean measures by a fraction of
// a pixel toward its neighbour, alternating with that phase. A band's variation of amplitude A at
// g cycles per pixel then folds up to kFoldSlope 2 pi g A onto other frequencies, among them the
// finest, where the print passes a few percent of the display's own variation. The folds come
// from the frequencies the print passes at least kFoldSourceShare of: the bands' strong ones.
constexpr double kFoldSlope = 0.2;
constexpr double kFoldSourceShare = 0.5;
// A band steps where the measured profile's slope is this many times the noise deviation of a
// place at least, each segment kShortestBand places long at least; the steps are taken where
// their levels explain the measured profile to kStepFit of its spread.
constexpr double kStepNoiseMultiple = 8;
constexpr int32_t kShortestBand = 4;
constexpr int32_t kStepReach = 3;
constexpr double kStepAbove = 3;
constexpr double kStepFit = 0.1;
// Within so many samples of a profile's ends, the band is restored less and less.
constexpr double kEndReach = 8;
constexpr double kPi = 3.14159265358979323846;

using CSpectrum = std::vector<std::complex<double>>;

// The discrete Fourier transform of `values`, whose number is a power of two (inverse: the
// conjugate transform, divided by the number).
void Transform(CSpectrum& values, bool inverse) {
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * kPi / static_cast<double>(length) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> turn(1, 0);
            for (size_t k = 0; k < length / 2; ++k, turn *= step) {
                const std::complex<double> a = values[start + k];
                const std::complex<double> b = values[start + k + length / 2] * turn;
                values[start + k] = a + b;
                values[start + k + length / 2] = a - b;
            }
        }
    }
    if (inverse)
        for (std::complex<double>& v : values) v /= static_cast<double>(n);
}

// The profile made periodic for the transform: placed in the middle of a power of two of at
// least twice its length, the rest filled with its mirror images at either end, tapered to zero
// where they meet, so that the transform sees no step at the profile's ends.
CSpectrum Periodic(const std::vector<double>& profile, size_t& offset) {
    const size_t length = profile.size();
    size_t n = 1;
    while (n < 2 * length) n <<= 1;
    offset = (n - length) / 2;
    CSpectrum values(n);
    const double padding = static_cast<double>(n - length);
    for (size_t i = 0; i < n; ++i) {
        // Place i as a place of the profile, reflected at either end.
        const double p = static_cast<double>(i) - static_cast<double>(offset);
        double mirrored = p, outside = 0;
        if (p < 0) {
            mirrored = -1 - p;
            outside = -p;
        } else if (p >= static_cast<double>(length)) {
            mirrored = 2 * static_cast<double>(length) - 1 - p;
            outside = p - static_cast<double>(length) + 1;
        }
        const size_t from = static_cast<size_t>(std::clamp(mirrored, 0.0, double(length - 1)));
        const double taper = 0.5 + 0.5 * std::cos(kPi * std::min(2 * outside / padding, 1.0));
        values[i] = profile[from] * taper;
    }
    return values;
}

// The values at the places from .. to - 1 less their Gaussian blur of kSmoothSigma (near the
// ends over the values there are, scaled to sum to 1).
std::vector<double> LessSmoothWithin(const std::vector<double>& values, int32_t from, int32_t to) {
    const int32_t length = static_cast<int32_t>(values.size());
    std::array<double, 2 * kSmoothReach + 1> kernel{};
    for (int32_t k = -kSmoothReach; k <= kSmoothReach; ++k)
        kernel[k + kSmoothReach] = std::exp(-k * k / (2 * kSmoothSigma * kSmoothSigma));
    std::vector<double> rest(static_cast<size_t>(std::max(to - from, 0)));
    for (int32_t i = from; i < to; ++i) {
        double sum = 0, weight = 0;
        for (int32_t k = std::max(-kSmoothReach, -i); k <= std::min(kSmoothReach, length - 1 - i);
             ++k) {
            sum += kernel[k + kSmoothReach] * values[i + k];
            weight += kernel[k + kSmoothReach];
        }
        rest[i - from] = values[i] - sum / weight;
    }
    return rest;
}

// The values less their Gaussian blur of kSmoothSigma, at every place.
std::vector<double> LessSmooth(const std::vector<double>& values) {
    return LessSmoothWithin(values, 0, static_cast<int32_t>(values.size()));
}

// Along one profile: for each place, the mean of the measurement over the lines across it, and
// half the difference of the means over the even and the odd lines (which has the same noise and
// none of the bands).
struct CProfile {
    std::vector<double> mean;
    std::vector<double> halfDifference;
};

// The share of a mark's light that the print and the scan pass at `cycles` per sample, from the
// line spread of the marks' light; 1 where the spread is unknown.
double PassedShare(const std::vector<double>& line, double cycles) {
    if (line.empty()) return 1;
    const int32_t reach = static_cast<int32_t>(line.size() / 2);
    double share = 0;
    for (int32_t d = -reach; d <= reach; ++d)
        share += line[d + reach] * std::cos(2 * kPi * cycles * d);
    return share;
}

// The gain that restores a frequency of which the print and the scan pass `share`, where
// `sure` (0 .. 1) tells how clear of noise and folds it stands.
double RestoringGain(double share, double sure) {
    const double cautious = share < kLeastCautiousShare
                                ? 0
                                : share / (share * share + kSoftShare * kSoftShare);
    if (share < kLeastShare || share >= kSureShare || sure <= 0) return cautious;
    const double whole = share / (share * share + kSureSoftShare * kSureSoftShare);
    return (1 - sure) * cautious + sure * whole;
}

// The most that the scan's sampling may fold onto any frequency of a band: kFoldSlope times the
// largest slope of the band's strong frequencies.
double FoldBound(const CFoundBand& band, const std::vector<double>& line) {
    const size_t n = band.kept.size();
    double bound = 0;
    for (size_t k = 1; k <= n / 2; ++k) {
        const double cycles = double(k) / double(n);
        if (PassedShare(line, cycles) >= kFoldSourceShare)
            bound = std::max(bound, kFoldSlope * 2 * kPi * cycles * std::abs(band.kept[k]));
    }
    return bound;
}

// How clear of noise and of folds a frequency kept at `kept`, with the garrote limit `limit`,
// stands: a garrote at the larger of kSureMultiple times its noise and the fold bound.
double Sureness(std::complex<double> kept, double limit, double foldBound) {
    const double noiseMultiple = kSureMultiple / kBandNoiseMultiple;
    const double floor = foldBound * foldBound + noiseMultiple * noiseMultiple * limit;
    const double power = std::norm(kept);
    return power > floor ? 1 - floor / power : 0;
}

// The frequencies of the profile's variation that stand above its noise, each kept by a garrote
// at kBandNoiseMultiple times its noise deviation; `first` is the map's column or row of the
// profile's first place.
CFoundBand FindBand(const CProfile& profile, int32_t first) {
    CFoundBand band;
    band.first = first;
    band.length = static_cast<int32_t>(profile.mean.size());
    if (band.length < 4 * kNoiseNeighbours) return band;
    CSpectrum signal = Periodic(LessSmooth(profile.mean), band.offset);
    const std::vector<double> noiseProfile = LessSmooth(profile.halfDifference);
    for (double v : noiseProfile) band.noise += v * v;
    band.noise = std::sqrt(band.noise / static_cast<double>(noiseProfile.size()));
    CSpectrum noise = Periodic(noiseProfile, band.offset);
    Transform(signal, false);
    Transform(noise, false);
    const size_t n = signal.size();
    band.kept.assign(n, {0, 0});
    band.limit.assign(n, 0);
    for (size_t k = 1; k < n; ++k) {
        // Frequencies k and n - k are one; its noise from the frequencies around it.
        const size_t f = std::min(k, n - k);
        double noisePower = 0;
        int32_t count = 0;
        for (size_t j = f > kNoiseNeighbours ? f - kNoiseNeighbours : 1;
             j <= std::min(f + kNoiseNeighbours, n / 2); ++j, ++count)
            noisePower += std::norm(noise[j]);
        const double limit = kBandNoiseMultiple * kBandNoiseMultiple * noisePower / count;
        const double power = std::norm(signal[k]);
        band.limit[k] = limit;
        if (power > limit) band.kept[k] = signal[k] * (1 - limit / power);
    }
    return band;
}

// The band as measured (gain 1 at every frequency), or restored for the print's line spread.
std::vector<double> BandValues(const CFoundBand& band, const std::vector<double>* line) {
    std::vector<double> values(static_cast<size_t>(band.length), 0.0);
    if (band.kept.empty()) return values;
    const size_t n = band.kept.size();
    CSpectrum spectrum = band.kept;
    if (line != nullptr) {
        const double foldBound = FoldBound(band, *line);
        for (size_t k = 1; k < n; ++k)
            spectrum[k] *=
                RestoringGain(PassedShare(*line, double(std::min(k, n - k)) / double(n)),
                              Sureness(band.kept[k], band.limit[k], foldBound));
    }
    Transform(spectrum, true);
    for (size_t i = 0; i < values.size(); ++i) values[i] = spectrum[band.offset + i].real();
    return values;
}

// The solution of the symmetric positive definite system `matrix` (row by row) x = `right` by
// Cholesky's factorization; empty when it is not positive definite.
std::vector<double> SolvePositive(std::vector<double> matrix, std::vector<double> right) {
    const size_t n = right.size();
    for (size_t j = 0; j < n; ++j) {
        double diagonal = matrix[j * n + j];
        for (size_t k = 0; k < j; ++k) diagonal -= matrix[j * n + k] * matrix[j * n + k];
        if (!(diagonal > 0)) return {};
        matrix[j * n + j] = std::sqrt(diagonal);
        for (size_t i = j + 1; i < n; ++i) {
            double v = matrix[i * n + j];
            for (size_t k = 0; k < j; ++k) v -= matrix[i * n + k] * matrix[j * n + k];
            matrix[i * n + j] = v / matrix[j * n + j];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < i; ++k) right[i] -= matrix[i * n + k] * right[k];
        right[i] /= matrix[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
        for (size_t k = i + 1; k < n; ++k) right[i] -= matrix[k * n + i] * right[k];
        right[i] /= matrix[i * n + i];
    }
    return right;
}

// The places where a band steps: where the measured profile's slope between two places is
// largest among its neighbours' and clearly above the noise. Each segment between two steps is
// kShortestBand places long at least.
std::vector<int32_t> FindSteps(const std::vector<double>& measured, double noise) {
    const int32_t length = static_cast<int32_t>(measured.size());
    std::vector<int32_t> starts{0};
    const double least = kStepNoiseMultiple * noise;
    for (int32_t p = 1; p + 2 < length; ++p) {
        const double slope = measured[p + 1] - measured[p];
        const double before = measured[p] - measured[p - 1];
        const double after = measured[p + 2] - measured[p + 1];
        if (std::abs(slope) < least || std::abs(slope) < std::abs(before) ||
            std::abs(slope) <= std::abs(after))
            continue;
        // Far above the slope around it on one side at least: within a band the profile runs
        // along the smooth part that LessSmooth took out.
        auto meanSlope = [&](int32_t from, int32_t to) {
            double sum = 0;
            int32_t n = 0;
            for (int32_t q = std::max(from, 0); q <= std::min(to, length - 2); ++q, ++n)
                sum += std::abs(measured[q + 1] - measured[q]);
            return n > 0 ? sum / n : 0.0;
        };
        const double around = std::min(meanSlope(p - kStepReach - 3, p - kStepReach),
                                        meanSlope(p + kStepReach, p + kStepReach + 3));
        if (std::abs(slope) < kStepAbove * around) continue;
        if (p + 1 - starts.back() >= kShortestBand) starts.push_back(p + 1);
    }
    return starts;
}

// A profile that is zero outside from .. from + values.size() - 1.
struct CWindow {
    int32_t from = 0;
    std::vector<double> values;
    int32_t To() const { return from + static_cast<int32_t>(values.size()); }
    double At(int32_t p) const { return p >= from && p < To() ? values[p - from] : 0; }
};

// The segment from .. to - 1 of a profile of `length` places at level 1, less its smooth part,
// and the same as the print's line spread passes it (through the measurement's ends as repeated).
void SegmentResponses(int32_t from, int32_t to, int32_t length, const std::vector<double>& line,
                      CWindow& segment, CWindow& passed) {
    const int32_t reach = static_cast<int32_t>(line.size() / 2);
    std::vector<double> level(static_cast<size_t>(length), 0.0), spread(level.size(), 0.0);
    const int32_t lo = std::max(from - reach, 0), hi = std::min(to + reach, length);
    for (int32_t p = from; p < to; ++p) level[p] = 1;
    for (int32_t p = lo; p < hi; ++p)
        for (int32_t d = -reach; d <= reach; ++d)
            spread[p] += line[d + reach] * level[std::clamp(p - d, 0, length - 1)];
    segment.from = std::max(from - kSmoothReach, 0);
    segment.values = LessSmoothWithin(level, segment.from, std::min(to + kSmoothReach, length));
    passed.from = std::max(lo - kSmoothReach, 0);
    passed.values = LessSmoothWithin(spread, passed.from, std::min(hi + kSmoothReach, length));
}

// The profile of a band made of segments of even levels between the steps that FindSteps finds,
// fitted to the measured profile through the print's line spread; empty where there is no step or
// the levels explain the measured profile no better than to kStepFit of its spread. Each segment,
// less its smooth part as LessSmooth leaves it out, is passed through the line spread, and the
// levels fitted by least squares; the result is the segments at those levels, less their smooth
// part: restored whole, however little of their edges the print passes.
std::vector<double> SteppedBand(const std::vector<double>& measured, const std::vector<double>& line,
                                double noise) {
    const std::vector<int32_t> starts = FindSteps(measured, noise);
    const size_t count = starts.size();
    const int32_t length = static_cast<int32_t>(measured.size());
    if (count < 2 || line.empty()) return {};
    std::vector<CWindow> segments(count), passed(count);
    for (size_t j = 0; j < count; ++j)
        SegmentResponses(starts[j], j + 1 < count ? starts[j + 1] : length, length, line,
                         segments[j], passed[j]);
    // The normal equations; a segment's response meets only those of the segments near it.
    std::vector<double> normal(count * count, 0.0), right(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        for (int32_t p = passed[i].from; p < passed[i].To(); ++p)
            right[i] += passed[i].At(p) * measured[p];
        for (size_t j = i; j < count && passed[j].from < passed[i].To(); ++j) {
            double sum = 0;
            for (int32_t p = passed[j].from; p < std::min(passed[i].To(), passed[j].To()); ++p)
                sum += passed[i].At(p) * passed[j].At(p);
            normal[i * count + j] = normal[j * count + i] = sum;
        }
    }
    // The segments together are even, of which LessSmooth leaves nothing: a little ridge picks
    // the levels of least sum of squares among those that fit alike.
    double trace = 0;
    for (size_t i = 0; i < count; ++i) trace += normal[i * count + i];
    for (size_t i = 0; i < count; ++i) normal[i * count + i] += 1e-9 * trace / count;
    const std::vector<double> levels = SolvePositive(normal, right);
    if (levels.empty()) return {};
    std::vector<double> fitted(measured.size(), 0.0), band(measured.size(), 0.0);
    for (size_t j = 0; j < count; ++j) {
        for (int32_t p = passed[j].from; p < passed[j].To(); ++p)
            fitted[p] += levels[j] * passed[j].At(p);
        for (int32_t p = segments[j].from; p < segments[j].To(); ++p)
            band[p] += levels[j] * segments[j].At(p);
    }
    double left = 0, spread = 0;
    for (int32_t p = 0; p < length; ++p) {
        left += (measured[p] - fitted[p]) * (measured[p] - fitted[p]);
        spread += measured[p] * measured[p];
    }
    if (!(left < kStepFit * kStepFit * spread)) return {};
    return band;
}

// The display's correction for every place 0 .. extent - 1 of the map: the band restored, less and
// less within kEndReach of the profile's ends (where the measurement holds some of the light
// missing beyond the picture, which restoring would magnify), and beyond them the nearest place's.
std::vector<double> DisplayCorrection(const CFoundBand& band, const std::vector<double>& line,
                                      int32_t extent) {
    std::vector<double> correction(static_cast<size_t>(std::max(extent, 0)), 0.0);
    if (band.kept.empty() || band.length <= 0) return correction;
    const std::vector<double> measured = BandValues(band, nullptr);
    std::vector<double> restored = SteppedBand(measured, line, band.noise);
    if (restored.empty()) restored = BandValues(band, &line);
    const int32_t last = band.length - 1;
    for (int32_t i = 0; i < extent; ++i) {
        const int32_t p = std::clamp(i - band.first, 0, last);
        const double inside = std::min(double(std::min(p, last - p)) / kEndReach, 1.0);
        correction[i] = inside * restored[p] + (1 - inside) * measured[p];
    }
    return correction;
}

// Whether a sample lies within the reach of the marks' profile from a grid point.
class CNearMarks : private CNonCopyable {
public:
    CNearMarks(const CMapGrid& grid, int32_t width, int32_t height)
        : m_ToColumns(SquaredDistancesToGrid(grid.x, grid.stepX, grid.columns, width)),
          m_ToRows(SquaredDistancesToGrid(grid.y, grid.stepY, grid.rows, height)) {}
    ~CNearMarks() override = default;
    bool operator()(int32_t x, int32_t y) const {
        return m_ToColumns[x] + m_ToRows[y] <= (kSpreadReach + 1) * (kSpreadReach + 1);
    }

private:
    std::vector<int32_t> m_ToColumns;
    std::vector<int32_t> m_ToRows;
};

// Which way a profile runs: a mean per map column (over the rows) or per map row.
enum class EProfile { Columns, Rows };

// The profile of the means over the samples (x, y) of x0 .. x1 and y0 .. y1, the samples near the
// marks left out; at(x, y) reads a sample. Read row by row; each place's lines are summed in
// their order all the same. A sample left out adds zero, which leaves a sum that starts at +0
// exactly as it was, so that the loops have no branch. Where at() reads integers they are summed
// as integers, exactly as doubles sum them but in any order, which the compiler may widen.
template <class At>
CProfile MeasureProfile(EProfile which, int32_t x0, int32_t x1, int32_t y0, int32_t y1, At at,
                        const CNearMarks& near) {
    const bool columns = which == EProfile::Columns;
    const size_t places = static_cast<size_t>(std::max((columns ? x1 - x0 : y1 - y0) + 1, 0));
    // Sums and counts of each place over its even and its odd lines.
    std::vector<double> sums(2 * places, 0.0);
    std::vector<int64_t> counts(2 * places, 0);
    using Sum = std::conditional_t<std::is_integral_v<decltype(at(0, 0))>, int64_t, double>;
    if (columns) {
        std::vector<Sum> rowSums[2] = {std::vector<Sum>(places, 0), std::vector<Sum>(places, 0)};
        std::vector<int64_t> rowCounts[2] = {std::vector<int64_t>(places, 0),
                                             std::vector<int64_t>(places, 0)};
        for (int32_t y = y0; y <= y1; ++y) {
            Sum* sum = rowSums[y % 2].data() - x0;
            int64_t* count = rowCounts[y % 2].data() - x0;
            for (int32_t x = x0; x <= x1; ++x) {
                const bool kept = !near(x, y);
                sum[x] += kept ? at(x, y) : Sum(0);
                count[x] += kept;
            }
        }
        for (size_t p = 0; p < places; ++p)
            for (size_t parity = 0; parity < 2; ++parity) {
                sums[2 * p + parity] = static_cast<double>(rowSums[parity][p]);
                counts[2 * p + parity] = rowCounts[parity][p];
            }
    } else {
        for (int32_t y = y0; y <= y1; ++y) {
            const size_t i = 2 * static_cast<size_t>(y - y0);
            Sum even = 0, odd = 0;
            int64_t evenCount = 0, oddCount = 0;
            int32_t x = x0;
            if (x <= x1 && x % 2 != 0) {
                const bool kept = !near(x, y);
                odd += kept ? at(x, y) : Sum(0);
                oddCount += kept;
                ++x;
            }
            for (; x + 1 <= x1; x += 2) {
                const bool keptEven = !near(x, y), keptOdd = !near(x + 1, y);
                even += keptEven ? at(x, y) : Sum(0);
                odd += keptOdd ? at(x + 1, y) : Sum(0);
                evenCount += keptEven;
                oddCount += keptOdd;
            }
            if (x <= x1) {
                const bool kept = !near(x, y);
                even += kept ? at(x, y) : Sum(0);
                evenCount += kept;
            }
            sums[i] = static_cast<double>(even);
            sums[i + 1] = static_cast<double>(odd);
            counts[i] = evenCount;
            counts[i + 1] = oddCount;
        }
    }
    CProfile profile;
    for (size_t p = 0; p < places; ++p) {
        const double even = counts[2 * p] > 0 ? sums[2 * p] / counts[2 * p] : 0;
        const double odd = counts[2 * p + 1] > 0 ? sums[2 * p + 1] / counts[2 * p + 1] : 0;
        const int64_t count = counts[2 * p] + counts[2 * p + 1];
        profile.mean.push_back(count > 0 ? (sums[2 * p] + sums[2 * p + 1]) / count : 0);
        profile.halfDifference.push_back((even - odd) / 2);
    }
    return profile;
}

// v rounded to the nearest integer, halves away from zero, as std::lround rounds it, without a
// call for every sample: a double below 2^52 less its integer part is exact.
int32_t RoundHalfAway(double v) {
    constexpr double kNearZero = 1e9;
    if (!(v > -kNearZero && v < kNearZero)) return static_cast<int32_t>(std::lround(v));
    const int64_t truncated = static_cast<int64_t>(v);
    const double fraction = v - static_cast<double>(truncated);
    return static_cast<int32_t>(truncated + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

}  // namespace

CBandProfiles SeparateBands(CWorkPlane& measured, const CMapGrid& grid, int32_t edgeBand) {
    CBandProfiles bands;
    if (!measured.HasData() || !grid.Usable()) return bands;
    const int32_t w = measured.Width(), h = measured.Height();
    const int32_t band = std::clamp(edgeBand, 0, std::min(w, h) / 2 - 1);
    const CNearMarks near(grid, w, h);

    // Bands of columns first, each column's mean over the measured rows; then bands of rows, in
    // what the columns' bands leave.
    auto at = [&measured](int32_t x, int32_t y) { return measured.At(x, y); };
    const int32_t right = w - 1 - band, bottom = h - 1 - band;
    bands.across =
        FindBand(MeasureProfile(EProfile::Columns, band, right, band, bottom, at, near), band);
    const std::vector<double> across = BandValues(bands.across, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = band; x <= right; ++x)
            measured.At(x, y) -= static_cast<float>(across[x - band]);
    bands.down =
        FindBand(MeasureProfile(EProfile::Rows, band, right, band, bottom, at, near), band);
    const std::vector<double> down = BandValues(bands.down, nullptr);
    for (int32_t y = band; y <= bottom; ++y)
        for (int32_t x = 0; x < w; ++x) measured.At(x, y) -= static_cast<float>(down[y - band]);
    return bands;
}

void AddBands(CFrame& map, const CBandProfiles& bands, const CPrintSpread& spread) {
    if (!map.HasData()) return;
    const int32_t w = map.m_nCols, h = map.m_nRows;
    const std::vector<double> across = DisplayCorrection(bands.across, spread.lineAcross, w);
    const std::vector<double> down = DisplayCorrection(bands.down, spread.lineDown, h);
    // The map's samples are signed corrections.
    uint16_t* samples = map.m_pData.get();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t& sample = samples[static_cast<size_t>(y) * w + x];
            sample = static_cast<uint16_t>(static_cast<int16_t>(sample) +
                                           RoundHalfAway(across[x] + down[y]));
        }
}

void RepairMarksKeepingBands(CFrame& map, const CMapGrid& grid, int32_t radiusSquared) {
    if (!map.HasData() || !grid.Usable()) return;
    const int32_t w = map.m_nCols, h = map.m_nRows;
    const CNearMarks near(grid, w, h);
    const uint16_t* samples = map.m_pData.get();
    auto at = [samples, w](int32_t x, int32_t y) {
        return int64_t{static_cast<int16_t>(samples[static_cast<size_t>(y) * w + x])};
    };
    std::vector<double> columns =
        MeasureProfile(EProfile::Columns, 0, w - 1, 0, h - 1, at, near).mean;
    const std::vector<double> rows =
        MeasureProfile(EProfile::Rows, 0, w - 1, 0, h - 1, at, near).mean;
    // The columns' means less their mean, so that the map's mean is kept once.
    double mean = 0;
    for (double c : columns) mean += c;
    mean /= w;
    for (double& c : columns) c -= mean;
    RepairMarks(map, grid, radiusSquared, columns, rows);
}

}  // namespace kavrel::offset
