// Dirt on the scanner's glass: dust specks, hairs and scratches that darken what lies under them,
// soft-edged by the scanner's optics, new ones in every scan.
#pragma once

#include <cstdint>
#include <vector>

namespace simulation {

struct CScannerDirt {
    int specks = 0;     // round, 2 to 6 scan samples across, darkening by 10 to 25 %
    int hairs = 0;      // curved, 1 to 1.6 samples wide, 150 to 500 long, darkening by 10 to 25 %
    int scratches = 0;  // straight, under a sample wide, 200 to 800 long, darkening by 5 to 15 %

    bool Any() const { return specks + hairs + scratches > 0; }
};

// The share of the light that reaches each sample of a scan of width x height samples through
// the dirt (1 where the glass is clean), the dirt placed at random (by `seed`) inside the
// rectangle from (left, top) to (right, bottom); empty when there is no dirt.
std::vector<float> DirtTransmission(const CScannerDirt& dirt, uint32_t seed, int width, int height,
                                    int left, int top, int right, int bottom);

}  // namespace simulation
