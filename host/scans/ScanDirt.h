// The scanner's dust, hairs and scratches that the offset calculation leaves out of the map, as
// calc-offset reports them: found by the library's own calculation step, built into the host,
// since the library's exports tell nothing of them.
#pragma once

#include <string>

#include "scans/ScanChecks.h"

namespace host {

struct CScanDirt {
    bool measured = false;  // false when the scan could not be measured
    int specks = 0;
    int hairs = 0;          // hairs and scratches
    double share = 0;       // of the field between the outermost marks left out
    bool tooMuch = false;   // so much that the map cannot be trusted
    // The largest: how many display pixels it darkens, by how much at most (a share of the
    // field's level), and where in the scan.
    bool largestIsHair = false;
    int largestPixels = 0;
    double largestDepth = 0;
    int scanColumn = 0, scanRow = 0;
};

// The dirt in the scan file, its places in the scan from the exposed field as the host measures
// it.
CScanDirt FindScanDirt(const std::string& path, const CScanField& field,
                       const CScanCheckOptions& options);

// What was left out, in one line or two; when there is much of it, advice to clean the glass.
std::string DirtReport(const CScanDirt& dirt);

// Why a scan under too much dirt is refused.
std::string TooMuchDirtProblem(const CScanDirt& dirt);

}  // namespace host
