// Finding dust, hairs and scratches in the measured map and filling them from around them.
#include "calibration/ScanDefects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace kavrel::offset {

namespace {

// The background of a sample is the median of the samples within this distance across and down:
// a speck or a hair fills far less than half of it, the display's unevenness is smooth within it.
constexpr int32_t kBackgroundRadius = 4;
// A defect darkens at least one sample by this share of the field's level and this many noise
// deviations; it reaches as far as samples darkened by the lower pair.
constexpr double kSeedShare = 0.03;
constexpr double kSeedNoise = 6.0;
constexpr double kReachShare = 0.01;
constexpr double kReachNoise = 3.0;
// A spot of the display at least a pixel and a half wide rises, through any print, by less than
// a third of its height from one sample to the next; a defect's edges step further. Steps are
// taken less twice the noise of a difference of two samples, so that noise makes no feature look
// sharper than it is.
constexpr double kSteepestDisplayStep = 0.35;
constexpr double kStepNoise = 2.0;
// A hair: at least this long, in samples, and at most this wide on the average.
constexpr int32_t kShortestHair = 10;
constexpr double kWidestHair = 3.0;
// A defect larger than this, or longer (as far across or down as 800 display pixels, a hair of
// several centimetres on the glass), is no dirt but the display's, as a map made from a misplaced
// scan leaves it along the edges: growth stops there, and it is kept.
constexpr int32_t kLargestDefect = 20000;
constexpr int32_t kLongestDefect = 800;

class CDefectFinder {
public:
    CDefectFinder(CWorkPlane& measured, const CMapGrid& grid, int32_t band)
        : m_Plane(measured),
          m_nLeft(band),
          m_nTop(band),
          m_nRight(measured.Width() - band),
          m_nBottom(measured.Height() - band),
          m_Grid(grid) {}
    virtual ~CDefectFinder() = default;

    bool Inside(int32_t x, int32_t y) const {
        return x >= m_nLeft && x < m_nRight && y >= m_nTop && y < m_nBottom;
    }
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * m_Plane.Width() + x;
    }

    // The median of the samples around (x, y) within the background radius, inside the region;
    // with `skipLabelled` the samples of defects are left out.
    float MedianAround(int32_t x, int32_t y, bool skipLabelled) {
        m_Window.clear();
        for (int32_t v = std::max(y - kBackgroundRadius, m_nTop);
             v <= std::min(y + kBackgroundRadius, m_nBottom - 1); ++v)
            for (int32_t u = std::max(x - kBackgroundRadius, m_nLeft);
                 u <= std::min(x + kBackgroundRadius, m_nRight - 1); ++u)
                if (!skipLabelled || Label(Index(u, v)) <= 0) m_Window.push_back(m_Plane.At(u, v));
        if (m_Window.empty()) return m_Plane.At(x, y);
        auto middle = m_Window.begin() + m_Window.size() / 2;
        std::nth_element(m_Window.begin(), middle, m_Window.end());
        return *middle;
    }
    // How much the scan is darker at (x, y) than around it.
    double Darkening(int32_t x, int32_t y) {
        const auto [known, added] = m_Background.try_emplace(Index(x, y), 0.0f);
        if (added) known->second = MedianAround(x, y, false);
        return known->second - m_Plane.At(x, y);
    }

    // The field's level: the median of every seventh sample between the outermost marks.
    double FieldLevel() {
        std::vector<float> samples;
        for (int32_t y = m_Grid.y; y <= m_Grid.PointY(m_Grid.rows - 1); y += 7)
            for (int32_t x = m_Grid.x; x <= m_Grid.PointX(m_Grid.columns - 1); x += 7)
                if (x >= 0 && y >= 0 && x < m_Plane.Width() && y < m_Plane.Height())
                    samples.push_back(m_Plane.At(x, y));
        if (samples.empty()) return 0;
        auto middle = samples.begin() + samples.size() / 2;
        std::nth_element(samples.begin(), middle, samples.end());
        return *middle;
    }

    // The sample the background radius before p, or, near the region's first sample `first`, the
    // one after it: near the edges the samples inward stand for those beyond.
    static int32_t Back(int32_t p, int32_t first) {
        return p - kBackgroundRadius >= first ? p - kBackgroundRadius : p + kBackgroundRadius;
    }
    // The sample the background radius after p, or, near the region's end, the one before it.
    static int32_t Ahead(int32_t p, int32_t end) {
        return p + kBackgroundRadius < end ? p + kBackgroundRadius : p - kBackgroundRadius;
    }

    // Flags the samples of row y that at least two of the four samples the background radius away
    // across and down stand above by more than `margin` (near the region's edges the samples
    // inward stand for those beyond it). The middle part of the row, where all four lie inside,
    // is a plain loop over four neighbouring rows that the compiler widens.
    void MarkCandidates(int32_t y, double margin, std::vector<uint8_t>& candidate) const {
        constexpr int32_t r = kBackgroundRadius;
        const int32_t up = Back(y, m_nTop);
        const int32_t down = Ahead(y, m_nBottom);
        const float* row = &m_Plane.At(0, y);
        const float* above = &m_Plane.At(0, up);
        const float* below = &m_Plane.At(0, down);
        auto flag = [&](int32_t x, int32_t left, int32_t right) {
            const float level = static_cast<float>(row[x] + margin);
            return static_cast<uint8_t>((row[left] > level) + (row[right] > level) +
                                            (above[x] > level) + (below[x] > level) >=
                                        2);
        };
        uint8_t* out = candidate.data() - m_nLeft;
        const int32_t firstInner = m_nLeft + r, endInner = m_nRight - r;
        for (int32_t x = m_nLeft; x < m_nRight && x < firstInner; ++x)
            out[x] = flag(x, Back(x, m_nLeft), Ahead(x, m_nRight));
        for (int32_t x = firstInner; x < endInner; ++x) out[x] = flag(x, x - r, x + r);
        for (int32_t x = std::max(endInner, firstInner); x < m_nRight; ++x)
            out[x] = flag(x, Back(x, m_nLeft), Ahead(x, m_nRight));
    }

    // Every sample that darkens by more than `seed`, found cheaply against the samples the
    // background radius away across and down (the middle two of the four, which a speck does not
    // reach and a hair reaches in at most two), then against the median.
    std::vector<size_t> Seeds(double seed) {
        std::vector<size_t> seeds;
        std::vector<uint8_t> candidate(static_cast<size_t>(std::max(m_nRight - m_nLeft, 0)));
        for (int32_t y = m_nTop; y < m_nBottom; ++y) {
            MarkCandidates(y, 0.5 * seed, candidate);
            for (int32_t x = m_nLeft; x < m_nRight; ++x) {
                if (!candidate[static_cast<size_t>(x - m_nLeft)]) continue;
                float around[4] = {
                    m_Plane.At(Back(x, m_nLeft), y), m_Plane.At(Ahead(x, m_nRight), y),
                    m_Plane.At(x, Back(y, m_nTop)), m_Plane.At(x, Ahead(y, m_nBottom))};
                std::sort(around, around + 4);
                const double quick = 0.5 * (around[1] + around[2]) - m_Plane.At(x, y);
                if (quick > 0.5 * seed && Darkening(x, y) > seed) seeds.push_back(Index(x, y));
            }
        }
        return seeds;
    }

    // The samples connected to the seed (across, down and diagonally) that darken by more than
    // `reach`, labelled with `label`, and what they make.
    CScanDefect Grow(size_t seed, double reach, int32_t label, std::vector<size_t>& members) {
        const int32_t width = m_Plane.Width();
        members.assign(1, seed);
        m_Label[seed] = label;
        for (size_t next = 0; next < members.size() && members.size() < kLargestDefect; ++next) {
            const int32_t x = static_cast<int32_t>(members[next] % width),
                          y = static_cast<int32_t>(members[next] / width);
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t u = x + dx, v = y + dy;
                    if (!Inside(u, v) || Label(Index(u, v)) != 0 || Darkening(u, v) <= reach)
                        continue;
                    m_Label[Index(u, v)] = label;
                    members.push_back(Index(u, v));
                }
        }
        CScanDefect defect{0, 0, width, m_Plane.Height(), -1, -1, 0, 0.0, false};
        double deepest = -1;
        for (size_t at : members) {
            const int32_t x = static_cast<int32_t>(at % width),
                          y = static_cast<int32_t>(at / width);
            const double darkening = Darkening(x, y);
            if (darkening > deepest) {
                deepest = darkening;
                defect.x = x;
                defect.y = y;
            }
            defect.left = std::min(defect.left, x);
            defect.top = std::min(defect.top, y);
            defect.right = std::max(defect.right, x);
            defect.bottom = std::max(defect.bottom, y);
        }
        defect.samples = static_cast<int32_t>(members.size());
        defect.depth = deepest;
        const int32_t length = std::max(defect.right - defect.left, defect.bottom - defect.top) + 1;
        defect.hair = length >= kShortestHair && defect.samples <= kWidestHair * length;
        return defect;
    }

    // The largest step from a member down to a neighbour across or down, less `noise`, over the
    // deepest darkening.
    double Steepness(const std::vector<size_t>& members, double deepest, double noise) {
        const int32_t width = m_Plane.Width();
        double steepest = 0;
        for (size_t at : members) {
            const int32_t x = static_cast<int32_t>(at % width),
                          y = static_cast<int32_t>(at / width);
            const double darkening = Darkening(x, y);
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (!Inside(x + dx, y + dy)) continue;
                steepest = std::max(steepest, darkening - Darkening(x + dx, y + dy));
            }
        }
        return deepest > 0 ? (steepest - noise) / deepest : 0;
    }

    int32_t Label(size_t at) const {
        const auto found = m_Label.find(at);
        return found == m_Label.end() ? 0 : found->second;
    }
    bool Labelled(size_t at) const { return Label(at) != 0; }
    // Marks a group as the display's.
    void Release(const std::vector<size_t>& members) {
        for (size_t at : members) m_Label[at] = -1;
    }
    // Keeps a group as a defect.
    void Keep(const std::vector<size_t>& members) {
        m_Defective.insert(m_Defective.end(), members.begin(), members.end());
    }

    // The members of the defects and the samples around them, each replaced by the median of the
    // good samples around it; how many.
    int64_t Fill(const std::vector<CScanDefect>& defects) {
        std::vector<size_t> margin;
        for (const CScanDefect& d : defects)
            for (int32_t y = std::max(d.top - 1, m_nTop);
                 y <= std::min(d.bottom + 1, m_nBottom - 1); ++y)
                for (int32_t x = std::max(d.left - 1, m_nLeft);
                     x <= std::min(d.right + 1, m_nRight - 1); ++x) {
                    if (Label(Index(x, y)) > 0) continue;
                    bool touches = false;
                    for (int32_t v = std::max(y - 1, m_nTop); v <= std::min(y + 1, m_nBottom - 1);
                         ++v)
                        for (int32_t u = std::max(x - 1, m_nLeft);
                             u <= std::min(x + 1, m_nRight - 1); ++u)
                            touches = touches || Label(Index(u, v)) > 0;
                    if (touches) margin.push_back(Index(x, y));
                }
        for (size_t at : margin)
            if (Label(at) <= 0) {
                m_Label[at] = 1;
                m_Defective.push_back(at);
            }
        const int32_t width = m_Plane.Width();
        std::vector<std::pair<size_t, float>> filled;
        for (size_t at : m_Defective)
            filled.emplace_back(at, MedianAround(static_cast<int32_t>(at % width),
                                                 static_cast<int32_t>(at / width), true));
        for (const auto& [at, value] : filled) m_Plane.Data()[at] = value;
        return static_cast<int64_t>(filled.size());
    }

private:
    CWorkPlane& m_Plane;
    int32_t m_nLeft, m_nTop, m_nRight, m_nBottom;
    // Only the few samples near candidates are looked at: their backgrounds and labels (none
    // 0, > 0 a defect's, < 0 the display's) are kept by place.
    std::unordered_map<size_t, float> m_Background;
    std::unordered_map<size_t, int32_t> m_Label;
    std::vector<size_t> m_Defective;  // the samples of the defects kept, then their margins
    std::vector<float> m_Window;
    const CMapGrid& m_Grid;
};

}  // namespace

int32_t CScanDefects::Hairs() const {
    return static_cast<int32_t>(
        std::count_if(found.begin(), found.end(), [](const CScanDefect& d) { return d.hair; }));
}

double CScanDefects::LeftOutShare() const {
    return fieldSamples > 0 ? double(leftOut) / double(fieldSamples) : 0.0;
}

bool CScanDefects::TooMany() const { return LeftOutShare() > kMostLeftOut; }

CScanDefects LeaveOutScanDefects(CWorkPlane& measured, const CMapGrid& grid,
                                 const CPrintSpread& spread, double sampleNoise) {
    CScanDefects defects;
    defects.fieldSamples = int64_t(grid.PointX(grid.columns - 1) - grid.x + 1) *
                           (grid.PointY(grid.rows - 1) - grid.y + 1);
    const int32_t band = spread.edgeBand;
    if (!measured.HasData() || measured.Width() <= 2 * band + 2 * kBackgroundRadius ||
        measured.Height() <= 2 * band + 2 * kBackgroundRadius)
        return defects;
    CDefectFinder finder(measured, grid, band);
    const double level = finder.FieldLevel();
    if (level <= 0) return defects;
    const double seed = std::max(kSeedShare * level, kSeedNoise * sampleNoise);
    const double reach = std::max(kReachShare * level, kReachNoise * sampleNoise);
    const double stepNoise = kStepNoise * std::sqrt(2.0) * sampleNoise;
    std::vector<size_t> members;
    int32_t label = 0;
    for (size_t at : finder.Seeds(seed)) {
        if (finder.Labelled(at)) continue;
        CScanDefect defect = finder.Grow(at, reach, ++label, members);
        const int32_t length = std::max(defect.right - defect.left, defect.bottom - defect.top) + 1;
        if (length <= kLongestDefect &&
            finder.Steepness(members, defect.depth, stepNoise) > kSteepestDisplayStep) {
            defect.depth /= level;
            defects.found.push_back(defect);
            finder.Keep(members);
        } else {
            finder.Release(members);
        }
    }
    if (!defects.found.empty()) defects.leftOut = finder.Fill(defects.found);
    return defects;
}

}  // namespace kavrel::offset
