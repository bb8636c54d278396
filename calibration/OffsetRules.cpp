// Chooses the rules of the offset calculation by the settings file.
#include "calibration/OffsetRules.h"

#include "calibration/BlockRules.h"
#include "calibration/CommonSteps.h"
#include "calibration/PixelRules.h"
#include "image/ExtractResult.h"
#include "image/Lut.h"
#include "platform/Settings.h"

namespace kavrel::offset {

unsigned ReadCalibrationRules() {
    return platform::GetProfileInt("Imaging", "CalibrationRules", kPixelRules);
}

void UpdateOffsetMap(CFrame& map, const CFrame& scan, const CBorderBox& box,
                     COffsetWorkspace& work) {
    // Only a setting of exactly 1 selects the block rules, which take no workspace; any other
    // value goes to the pixel rules.
    if (ReadCalibrationRules() == kBlockRules)
        UpdateOffsetMapByBlocks(map, scan, box);
    else
        UpdateOffsetMapByPixels(map, scan, box, work);
}

void UpdateOffsetMap(CFrame& map, const CFrame& scan, const CBorderBox& box) {
    // The workspace lives only for this call, so its buffers are released on return.
    COffsetWorkspace work;
    UpdateOffsetMap(map, scan, box, work);
}

bool ReadScanForOffset(CFrame& plane, const std::string& path, int32_t colour, int32_t threshold,
                       int32_t factor) {
    CLut scaling;
    // For example, factor 50 gives a table scaling white to 1000 levels.
    scaling.MakeLinear(static_cast<int16_t>(static_cast<uint32_t>(factor) * 20u));
    // Without its table the scan would be measured as raw bytes against a threshold meant for
    // scaled samples.
    if (!scaling.HasTable()) return false;
    if (plane.ReadTurnedChannel(path, colour, scaling) != kExtracted) return false;
    // Multiplying before dividing keeps precision: threshold 30 with factor 50 gives 30000, and
    // 30000 / 100 = 300, which is 30% of the 1000 levels for white.
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(threshold) *
                                                 static_cast<uint32_t>(factor) * 20u);
    plane.SetEdgeThreshold(product / 100);
    return true;
}

bool FindScanDefectsInFile(const std::string& path, int32_t colour, int32_t threshold,
                           int32_t factor, CScanDefects& defects) {
    CFrame scan;
    if (!ReadScanForOffset(scan, path, colour, threshold, factor)) return false;
    CFrame map;
    map.Fill(0);
    // The geometry is corrected before the border box is taken, so the box describes the corrected
    // scan.
    scan.CorrectGeometry();
    const CBorderBox box = scan.GetBorderBox();
    // Through short-circuiting, FindScanDefects runs only when the map holds data and the box is
    // measurable.
    return map.HasData() && IsMeasurable(box, map) && FindScanDefects(map, scan, box, defects);
}

}  // namespace kavrel::offset
