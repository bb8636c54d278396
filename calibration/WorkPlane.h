// A plane of real-valued samples for the offset measurement: a map measured pixel by pixel keeps
// its fractions until the map is written, so that averages of averages do not round twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Allocation.h"
#include "base/NonCopyable.h"

namespace kavrel::offset {

class CWorkPlane : private CNonCopyable {
public:
    // A plane without samples until Resize gives it some.
    CWorkPlane() = default;
    // A plane of width x height samples, see Resize.
    CWorkPlane(int32_t width, int32_t height) { Resize(width, height); }
    virtual ~CWorkPlane() = default;

    // Gives the plane width x height samples, keeping its buffer when that holds as many. The
    // samples' values are undefined until written: every step that fills a plane writes each of
    // its samples. False, and HasData() false, when no buffer could be had.
    bool Resize(int32_t width, int32_t height) {
        m_nWidth = std::max(width, 0);
        m_nHeight = std::max(height, 0);
        if (!m_pData || m_nCapacity != Count()) {
            m_pData.reset();
            m_pData = TryAllocate<float>(Count());
            m_nCapacity = m_pData ? Count() : 0;
        }
        return HasData();
    }

    bool HasData() const { return m_pData != nullptr; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    size_t Count() const { return static_cast<size_t>(m_nWidth) * m_nHeight; }

    float& At(int32_t x, int32_t y) { return m_pData[static_cast<size_t>(y) * m_nWidth + x]; }
    float At(int32_t x, int32_t y) const { return m_pData[static_cast<size_t>(y) * m_nWidth + x]; }
    float* Data() { return m_pData.get(); }
    const float* Data() const { return m_pData.get(); }

private:
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    size_t m_nCapacity = 0;
    std::unique_ptr<float[]> m_pData;
};

// The planes of the search for single weak pixels: the fits, two scratch planes and the
// measurement with the old map's fine structure added.
struct CSinglePixelPlanes {
    CWorkPlane fits, first, second, combined;
};

// The buffers of a calibration by pixel rules, kept from one calibration to the next as the scan
// plane is: fresh buffers of these sizes cost their page faults on every calibration (on Windows,
// under Wine, more than the measurement itself).
class COffsetWorkspace : private CNonCopyable {
public:
    COffsetWorkspace() = default;
    virtual ~COffsetWorkspace() = default;

    // The map measured pixel by pixel.
    CWorkPlane& Measured() { return m_Measured; }
    // The coarse part of the measurement, in the noise filter.
    CWorkPlane& Coarse() { return m_Coarse; }
    // The sizes of the differences from which the noise is estimated.
    std::vector<float>& NoiseSizes() { return m_NoiseSizes; }
    // The search for single weak pixels.
    CSinglePixelPlanes& SinglePixels() { return m_SinglePixels; }

private:
    CWorkPlane m_Measured;
    CWorkPlane m_Coarse;
    std::vector<float> m_NoiseSizes;
    CSinglePixelPlanes m_SinglePixels;
};

}  // namespace kavrel::offset
