// The choice between the two rules by which a calibration turns the scan into the offset map.
#pragma once

#include <cstdint>
#include <string>

#include "calibration/ScanDefects.h"
#include "calibration/WorkPlane.h"
#include "image/Frame.h"

namespace kavrel::offset {

// The rules by which a calibration measures the scan, "CalibrationRules" in section "Imaging"
// of the settings file, read on every calibration:
// - kPixelRules (the default, and any value but 1): every map sample is measured at its own
//   display pixel's place between the marks (calibration/PixelRules.h);
// - kBlockRules: each grid cell is resampled in blocks from between the marks found at its
//   corners, as maps were made before (calibration/BlockRules.h).
constexpr unsigned kBlockRules = 1;
constexpr unsigned kPixelRules = 2;
unsigned ReadCalibrationRules();

// Everything after the border box, by the rules that the settings file gives; the pixel rules'
// buffers come from `work`, which keeps them for the next calibration, or, without it, are the
// call's own.
void UpdateOffsetMap(CFrame& map, const CFrame& scan, const CBorderBox& box,
                     COffsetWorkspace& work);
void UpdateOffsetMap(CFrame& map, const CFrame& scan, const CBorderBox& box);

// Reads colour byte `colour` of the scan file into `plane` as the offset calculation measures it:
// scaled to factor x 20 levels for white and turned a quarter turn, with an edge threshold of
// `threshold` percent of white. Products wrap as 32-bit arithmetic does; the table and the
// threshold take the low 16 bits. False when the table cannot be made or the file is not read
// whole (the plane is then not to be measured).
bool ReadScanForOffset(CFrame& plane, const std::string& path, int32_t colour, int32_t threshold,
                       int32_t factor);

// The scanner's dust and hairs that the pixel rules leave out of the offset calculation of the
// scan file (read as ReadScanForOffset reads it); false when the scan cannot be read or measured.
bool FindScanDefectsInFile(const std::string& path, int32_t colour, int32_t threshold,
                           int32_t factor, CScanDefects& defects);

}  // namespace kavrel::offset
