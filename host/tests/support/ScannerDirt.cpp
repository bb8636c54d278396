#include "support/ScannerDirt.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace simulation {

namespace {

// The width of the soft edge the scanner's optics give dirt, in scan samples.
constexpr double kSoftEdge = 0.8;

class CDirtLayer {
public:
    CDirtLayer(int width, int height)
        : m_nWidth(width), m_nHeight(height),
          m_Transmission(static_cast<size_t>(width) * height, 1.0f),
          m_Cover(m_Transmission.size(), 0.0f) {}
    virtual ~CDirtLayer() = default;

    // Marks the samples within halfWidth of (x, y) as covered, soft-edged, keeping the most any
    // stamp of the same piece of dirt gives them.
    void Stamp(double x, double y, double halfWidth) {
        const int reach = static_cast<int>(std::ceil(halfWidth + kSoftEdge)) + 1;
        for (int v = static_cast<int>(y) - reach; v <= static_cast<int>(y) + reach; ++v)
            for (int u = static_cast<int>(x) - reach; u <= static_cast<int>(x) + reach; ++u) {
                if (u < 0 || v < 0 || u >= m_nWidth || v >= m_nHeight) continue;
                const double d = std::hypot(u + 0.5 - x, v + 0.5 - y);
                const double cover = std::clamp((halfWidth - d) / kSoftEdge + 0.5, 0.0, 1.0);
                if (cover <= 0) continue;
                const size_t at = static_cast<size_t>(v) * m_nWidth + u;
                if (m_Cover[at] == 0) m_Touched.push_back(at);
                m_Cover[at] = std::max(m_Cover[at], static_cast<float>(cover));
            }
    }
    // Darkens what the stamps since the last piece covered.
    void EndPiece(double darkening) {
        for (size_t at : m_Touched) {
            m_Transmission[at] *= static_cast<float>(1 - darkening * m_Cover[at]);
            m_Cover[at] = 0;
        }
        m_Touched.clear();
    }
    std::vector<float> Take() { return std::move(m_Transmission); }

private:
    int m_nWidth, m_nHeight;
    std::vector<float> m_Transmission;
    std::vector<float> m_Cover;
    std::vector<size_t> m_Touched;
};

}  // namespace

std::vector<float> DirtTransmission(const CScannerDirt& dirt, uint32_t seed, int width, int height,
                                    int left, int top, int right, int bottom) {
    if (!dirt.Any()) return {};
    std::mt19937 random(seed * 2654435761u + 97u);
    auto uniform = [&](double from, double to) {
        return from + (to - from) * (random() / 4294967296.0);
    };
    CDirtLayer layer(width, height);
    for (int k = 0; k < dirt.specks; ++k) {
        layer.Stamp(uniform(left, right), uniform(top, bottom), uniform(1.0, 3.0));
        layer.EndPiece(uniform(0.10, 0.25));
    }
    // A hair or a scratch: a line followed in half-sample steps, turning as it goes.
    auto line = [&](double length, double curvature, double halfWidth, double darkening) {
        double x = uniform(left, right), y = uniform(top, bottom), angle = uniform(0, 6.2831853);
        for (double s = 0; s < length; s += 0.5) {
            layer.Stamp(x, y, halfWidth);
            x += 0.5 * std::cos(angle);
            y += 0.5 * std::sin(angle);
            angle += 0.5 * curvature;
        }
        layer.EndPiece(darkening);
    };
    for (int k = 0; k < dirt.hairs; ++k)
        line(uniform(150, 500), uniform(-0.01, 0.01), uniform(0.5, 0.8), uniform(0.10, 0.25));
    for (int k = 0; k < dirt.scratches; ++k)
        line(uniform(200, 800), 0.0, uniform(0.3, 0.45), uniform(0.05, 0.15));
    return layer.Take();
}

}  // namespace simulation
