/*
 * Measures the dust, hairs and scratches in a scan file through the offset library's defect
 * search, and turns the result into text for calc-offset. FindScanDirt fills a CScanDirt only when
 * the exposed field was found and the search succeeds; otherwise it returns the defaults, with
 * measured false. DirtReport and TooMuchDirtProblem read nothing but that struct, so FindScanDirt
 * runs first.
 */
#include "scans/ScanDirt.h"

#include <cstdio>

#include "calibration/OffsetRules.h"

namespace host {

namespace {

// So many pieces of dirt in one scan call for cleaning the glass.
constexpr int kManyPieces = 10;

}  // namespace

CScanDirt FindScanDirt(const std::string& path, const CScanField& field,
                       const CScanCheckOptions& options) {
    CScanDirt dirt;
    kavrel::offset::CScanDefects defects;
    // The || short-circuits, so a field that was not found skips the file search altogether.
    if (!field.found || !kavrel::offset::FindScanDefectsInFile(path, options.colour,
                                                               options.threshold, options.factor,
                                                               defects))
        return dirt;
    dirt.measured = true;
    dirt.specks = defects.Specks();
    dirt.hairs = defects.Hairs();
    dirt.share = defects.LeftOutShare();
    dirt.tooMuch = defects.TooMany();
    const kavrel::offset::CScanDefect* largest = nullptr;
    // Keeps the first defect with the most samples: a later one replaces it only if strictly
    // larger.
    for (const kavrel::offset::CScanDefect& d : defects.found)
        if (!largest || d.samples > largest->samples) largest = &d;
    // With no defects, the counts and share are still set, but the largest-defect fields stay
    // zero.
    if (!largest) return dirt;
    dirt.largestIsHair = largest->hair;
    dirt.largestPixels = largest->samples;
    dirt.largestDepth = largest->depth;
    // Offset-map sample (x, y) lies on scan row top + (bottom - top) x / 1280 and scan column
    // left + (right - left) y / 1024 (ScanChecks.h).
    dirt.scanRow = field.top + (field.bottom - field.top) * largest->x / 1280;
    dirt.scanColumn = field.left + (field.right - field.left) * largest->y / 1024;
    return dirt;
}

std::string DirtReport(const CScanDirt& dirt) {
    // An unmeasured scan yields an empty report.
    if (!dirt.measured) return "";
    if (dirt.specks + dirt.hairs == 0) return "dust and hairs on the scanner: none found";
    char text[300];
    std::snprintf(text, sizeof text,
                  "dust and hairs on the scanner, left out of the map: %d speck%s, %d hair%s or "
                  "scratch%s (%.2f %% of the field); the largest, a %s over %d display pixels "
                  "darkening the scan by up to %.0f %%, at scan column %d, row %d",
                  dirt.specks, dirt.specks == 1 ? "" : "s", dirt.hairs, dirt.hairs == 1 ? "" : "s",
                  dirt.hairs == 1 ? "" : "es", 100 * dirt.share,
                  dirt.largestIsHair ? "hair" : "speck", dirt.largestPixels,
                  100 * dirt.largestDepth, dirt.scanColumn, dirt.scanRow);
    std::string report = text;
    // Ten or more pieces in all add the cleaning advice as a second line.
    if (dirt.specks + dirt.hairs >= kManyPieces)
        report += "\nclean the scanner's glass: so much dirt hides parts of the display";
    return report;
}

// Does not check measured; it prints the share and the library's limit as percentages.
std::string TooMuchDirtProblem(const CScanDirt& dirt) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "dust, hairs or scratches on the scanner's glass cover %.1f %% of the field "
                  "(%d specks, %d hairs), more than the %.0f %% a map can be trusted without: "
                  "clean the glass and scan again (the offset file is unchanged)",
                  100 * dirt.share, dirt.specks, dirt.hairs, 100 * kavrel::offset::kMostLeftOut);
    return text;
}

}  // namespace host
