// calc-offset: a new offset map from a scan of the exposed offset test pattern.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "commands/Arguments.h"
#include "commands/Commands.h"
#include "common/Errors.h"
#include "files/FileRequirements.h"
#include "files/Files.h"
#include "history/CalibrationLog.h"
#include "history/History.h"
#include "history/OldCalibration.h"
#include "library/Kavrel.h"
#include "pictures/Bitmap.h"
#include "pictures/Pictures.h"
#include "pictures/Targets.h"
#include "scans/Orientation.h"
#include "scans/ScanChecks.h"
#include "scans/ScanDirt.h"

namespace host {

namespace {

// Below this share of the field changed above the scan's noise, a calibration has found nothing
// to correct: what is left is about as many samples as noise alone pushes over the limit.
constexpr double kNothingAboveNoise = 0.001;

// The smallest, largest and mean value of a list of map samples; all three stay zero for an empty
// list.
struct CMapFigures {
    int low = 0, high = 0;
    double mean = 0;
};

// Figures gives zeros for an empty list, so neither an end iterator is dereferenced nor zero
// divided by. The sum is kept in long long so that a large map of big samples cannot overflow an
// int. Example: {-3, 1, 5} gives low -3, high 5 and mean 3 / 3 = 1.0.
CMapFigures Figures(const std::vector<int>& values) {
    CMapFigures figures;
    if (values.empty()) return figures;
    figures.low = *std::min_element(values.begin(), values.end());
    figures.high = *std::max_element(values.begin(), values.end());
    long long sum = 0;
    for (int v : values) sum += v;
    figures.mean = double(sum) / double(values.size());
    return figures;
}

// Describe writes one line such as "-3 .. 5, mean 1.0". The 100-byte buffer holds two ints and the
// mean, and snprintf cuts the text short rather than writing past the buffer.
std::string Describe(const CMapFigures& f) {
    char text[100];
    std::snprintf(text, sizeof text, "%d .. %d, mean %.1f", f.low, f.high, f.mean);
    return text;
}

// ReadLutForReport only serves the report's spread in percent. RequireFile runs first, so a
// missing file is reported under the name "--lut" before any parsing is tried.
CLutTable ReadLutForReport(const std::string& path) {
    RequireFile(path, "--lut");
    return ParseLutFile(path, ReadWholeFile(path));
}

// These defaults are the same as the ones given to arguments.Integer in ParseOptions and in the
// help text, so all three must be changed together.
struct CCalcOffsetOptions {
    std::string scanFile;
    std::string offset;
    int colour = 1;
    int threshold = 90;
    int factor = 100;
    std::optional<std::string> map;
    std::optional<std::string> lut;
    bool checkOrientation = true;
    bool coarse = false;
    bool again = false;
    std::string library;
};

std::optional<CCalcOffsetOptions> ParseOptions(const CArgs& args) {
    CArguments arguments(
        "calc-offset", "SCAN --offset FILE [options]",
        "Hands the scan of the exposed offset test pattern (see 'targets') to the library, which\n"
        "measures the display's unevenness from it, adds the correction to the map in the offset\n"
        "file and writes the sum back to that file (created when it does not exist yet).\n"
        "Afterwards 'expose --offset FILE' uses it.\n"
        "\n"
        "SCAN is a 24-bit bitmap of the print. The library reads it turned a quarter turn, so the\n"
        "print must lie on the scanner such that the scan shows the pattern turned a quarter turn\n"
        "clockwise: the pattern's top edge, with its orientation notch, along the right side of\n"
        "the scan, the notch near the top. A scan placed otherwise is refused, since its\n"
        "corrections would land in the wrong places.",
        {{"offset", "FILE", "the offset file to recalibrate (required)"},
         {"color", "N", "colour byte of the scan to measure: 0 blue, 1 green, 2 red (default 1)"},
         {"threshold", "P",
          "edge threshold in percent of white (default 90): darker counts as\n"
          "exposed"},
         {"factor", "F",
          "correction factor (default 100): the correction for white paper is\n"
          "F x 20 exposure levels"},
         {"map", "FILE.bmp",
          "write the new offset map as a false-colour bitmap, as the display\n"
          "shows it (red: more exposure, blue: less)"},
         {"skip-orientation-check", "",
          "measure a scan without the orientation notch (one of\n"
          "another pattern) as it lies"},
         {"coarse", "",
          "accept a scan of 1.1 to 1.5 scan pixels per display pixel\n"
          "(repeated calibrations at it drift)"},
         {"again", "",
          "apply a scan to the map that it already made (its correction then goes\n"
          "on top of itself)"},
         {"lut", "FILE",
          "the LUT the pattern was exposed with, for the map's spread in\n"
          "percent of the field's exposure (default: the library's default table)"}},
        1, 1, true);
    // When help was shown the result is nothing, and RunCalcOffset then returns 0 without touching
    // any file.
    if (!arguments.ParseOrShowHelp(args)) return std::nullopt;
    CCalcOffsetOptions options;
    options.scanFile = arguments.Positionals()[0];
    options.offset = arguments.Required("offset");
    options.colour = arguments.Integer("color", 1, 0, 2);
    options.threshold = arguments.Integer("threshold", 90, 1, 100);
    options.factor = arguments.Integer("factor", 100, 1, 1638);
    if (arguments.Has("map")) options.map = arguments.Text("map");
    if (arguments.Has("lut")) options.lut = arguments.Text("lut");
    // The flag is stored the other way round: the check runs unless --skip-orientation-check is
    // given.
    options.checkOrientation = !arguments.Has("skip-orientation-check");
    options.coarse = arguments.Has("coarse");
    options.again = arguments.Has("again");
    options.library = arguments.Text("library");
    return options;
}

// The files named on the command line, before the scan is read: every output is checked before
// the library rewrites the map, so that a retry after a failure does not apply the correction
// twice. Returns the exposure of the pattern's field, for the report.
int CheckFiles(const CCalcOffsetOptions& options) {
    // The checks run from the cheapest to the most costly: the --map extension, then whether the
    // scan exists, the offset file's folder and whether the map picture can be written. A wrong
    // name therefore fails before anything is read.
    if (options.map) RequireExtension(*options.map, ".bmp", "--map");
    RequireFile(options.scanFile, "scan");
    RequireFolderOf(options.offset, "--offset");
    if (options.map) CheckWritable(*options.map, "--map");
    // The LUT is read here, before the scan and the library. A broken --lut file then stops the
    // run while the offset file is still unchanged.
    return FieldExposure(options.lut ? ReadLutForReport(*options.lut) : DefaultLutTable());
}

CPicture ReadScan(const CCalcOffsetOptions& options, const CScanCheckOptions& checks) {
    // The scan must be a bottom-up bitmap before it is read, and it must show the whole field
    // under the same colour, threshold, factor and coarse settings that the later checks use.
    RequireBottomUpScan(options.scanFile);
    CPicture scan = ReadBitmap(options.scanFile);
    RequireWholeField(options.scanFile, scan, checks);
    return scan;
}

// Where the scan shows the pattern; nothing when the check was skipped. Throws CHostError for a
// scan placed otherwise than the library reads it.
std::optional<CScanOrientation> CheckPlacement(const CCalcOffsetOptions& options,
                                               const CPicture& scan) {
    // A skipped check gives nothing, and ReportScan prints that as "orientation not checked".
    if (!options.checkOrientation) return std::nullopt;
    const CScanOrientation orientation =
        FindScanOrientation(scan, options.colour, options.threshold, options.factor);
    // There are two ways to be refused: the pattern is not found at all (its problem text), or it
    // is found but lies otherwise than the library reads it (its advice on how to turn the print).
    if (!orientation.found) throw CHostError(options.scanFile + ": " + orientation.problem);
    if (!orientation.IsRight()) throw CHostError(options.scanFile + ": " + orientation.Advice());
    return orientation;
}

// The library's calculation: the new offset file, or nothing when the library wrote none.
std::optional<std::vector<uint8_t>> CalculateMap(CKavrel& kavrel, const CCalcOffsetOptions& options,
                                                 const CFileState& before) {
    // Every setting goes into the library before CalcOffset, which measures with them. The offset
    // file is named first, so that the correction is added to the map already in that file.
    kavrel.DisableErrorWindow(1);
    kavrel.SetOffsetFile(options.offset.c_str());
    kavrel.SetScanFile(options.scanFile.c_str());
    kavrel.SetThreshold(options.threshold);
    kavrel.SetCorrectionFactor(options.factor);
    kavrel.CalcOffset(options.colour);
    // Take the new map into the library as a host does; the library itself keeps the old one.
    kavrel.SetOffsetFile(options.offset.c_str());
    // Whether the library wrote a map is found by comparing the file with its state taken before
    // the library ran, not from any return value of CalcOffset.
    return before.NewContents(options.offset);
}

void ReportScan(const CCalcOffsetOptions& options, const CPicture& scan,
                const std::optional<CScanOrientation>& orientation) {
    std::cout << "scan: " << options.scanFile << ", " << scan.Width() << " x " << scan.Height();
    if (!orientation) {
        std::cout << ", orientation not checked\n";
        return;
    }
    // The field's bounds and the notch are printed only when the placement was checked, because
    // only then is an orientation at hand.
    std::cout << ", exposed field " << orientation->left << ".." << orientation->right << " x "
              << orientation->top << ".." << orientation->bottom << ", notch "
              << orientation->NotchPlace() << ": placed right\n";
}

// How much of the change the scan resolves above its noise; when nothing, that calibrating
// again is pointless.
void ReportChangeAboveNoise(const std::vector<int>& change, int width, int height,
                            double pixelNoise) {
    // A noise of zero or less gives no measure to compare with, so the line is left out entirely.
    if (pixelNoise <= 0) return;
    const double share = ShareAboveNoise(change, width, height, pixelNoise);
    char text[200];
    std::snprintf(text, sizeof text,
                  "change above the scan's noise (%.1f levels a display pixel): %.1f %% of the "
                  "field\n",
                  pixelNoise, 100 * share);
    std::cout << text;
    // With kNothingAboveNoise at 0.001 the advice appears when less than 0.1 % of the field
    // changed above the noise. Example: 0.05 % prints "0.1 %" after rounding but still counts as
    // nothing left to correct.
    if (share < kNothingAboveNoise)
        std::cout << "the display is as even as this scan can show: further calibrations will "
                     "not improve it\n";
}

void ReportMap(const CCalcOffsetOptions& options, const COffsetMap& map,
               const std::optional<COffsetMap>& old, int fieldExposure, double pixelNoise) {
    const std::string& offset = options.offset;
    // The samples are copied into ints so that new minus old can go negative.
    std::vector<int> values(map.samples.begin(), map.samples.end());
    std::vector<int> change(values.size());
    // Each change is the new sample minus the old sample at the same place. The change is only
    // printed when an old map exists.
    for (size_t i = 0; i < values.size(); ++i) change[i] = values[i] - (old ? old->samples[i] : 0);
    const CMapFigures now = Figures(values);
    std::cout << "offset map: " << offset << ", " << map.width << " x " << map.height << ": "
              << Describe(now) << (old ? "" : " (first calibration)") << "\n";
    if (old) std::cout << "change from the old map: " << Describe(Figures(change)) << "\n";
    std::cout << "spread (standard deviation) of the new map: "
              << DescribeSpread(Spread(values), fieldExposure)
              << (old ? "; of the change: " + DescribeSpread(Spread(change), fieldExposure) : "")
              << "\n";
    if (old) ReportChangeAboveNoise(change, map.width, map.height, pixelNoise);
    if (!options.map) return;
    // The picture's scale is the largest magnitude in the new map, and at least 1 so that an
    // all-zero map still gets a non-zero scale. Example: low -7 and high 4 give scale 7, so +7 is
    // full red and -7 full blue.
    const int scale = std::max({std::abs(now.low), std::abs(now.high), 1});
    // By this point the offset file has already been rewritten. A failure to write the picture is
    // thrown again with that fact added, so that the user does not retry and apply the correction
    // twice.
    try {
        WriteBitmap(*options.map, OffsetMapPicture(map, scale));
    } catch (const CHostError& e) {
        throw CHostError(std::string(e.what()) + " (the new map itself was written to " + offset +
                         ")");
    }
    std::cout << "map picture: " << *options.map << " (as on the display; full red +" << scale
              << ", full blue -" << scale << ")\n";
}

}  // namespace

int RunCalcOffset(const CArgs& args) {
    const std::optional<CCalcOffsetOptions> options = ParseOptions(args);
    if (!options) return 0;
    // Every refusal before CKavrel is created (files, scan, placement, dirt) leaves the offset
    // file as it was.
    const int fieldExposure = CheckFiles(*options);
    const CScanCheckOptions checks{options->colour, options->threshold, options->factor,
                                   options->coarse};
    const CPicture scan = ReadScan(*options, checks);
    ReportScan(*options, scan, CheckPlacement(*options, scan));
    const std::string marks = CheckFieldAndMarks(options->scanFile, scan, checks);
    if (!marks.empty()) std::cout << marks << "\n";
    const CScanDirt dirt = FindScanDirt(options->scanFile, MeasureScanField(scan, checks), checks);
    // Too much dirt stops the run before the library. A lesser amount is only reported and the run
    // goes on.
    if (dirt.tooMuch) throw CHostError(options->scanFile + ": " + TooMuchDirtProblem(dirt));
    const std::string dirtReport = DirtReport(dirt);
    if (!dirtReport.empty()) std::cout << dirtReport << "\n";

    const std::string& offset = options->offset;
    CCalibrationFile file(offset, "--offset", kMaxOffsetFileBytes);
    // The file's state is taken before the library runs. Both CalculateMap and OldOffsetMap
    // compare against it: the first to find the new bytes, the second to read the map being
    // replaced.
    const CFileState before = CFileState::Of(offset);
    // There is no old map on a first calibration. ReportMap then prints "(first calibration)" and
    // leaves out the change lines.
    const std::optional<COffsetMap> old = OldOffsetMap(offset, before);

    // The scan is identified by a digest of its bytes. Going by the help text, a scan that already
    // made this map is refused unless --again is given, and the note passed here says so.
    file.SetInput(Digest(ReadWholeFile(options->scanFile)), options->scanFile, "the scan",
                  options->again, " (--again applies it all the same)");
    if (file.Waited()) std::cerr << "warning: " << file.WaitNote() << "\n";

    // The library is loaded only after every check has passed. KeepBefore comes before
    // CalculateMap so that the file's old contents are kept before the library rewrites it.
    CKavrel kavrel(options->library);
    file.KeepBefore();
    const std::optional<std::vector<uint8_t>> written = CalculateMap(kavrel, *options, before);
    // Finish is called before the missing-map error is thrown, so the outcome is recorded in both
    // cases. Anything it could not record is returned as a warning.
    const std::string unrecorded = file.Finish(written.has_value());
    if (!unrecorded.empty()) std::cerr << "warning: " << unrecorded << "\n";
    if (!written)
        throw CHostError(offset +
                         ": the library wrote no new offset map (can the file be written? "
                         "does colour " +
                         std::to_string(options->colour) +
                         " of the scan show an exposed field of at least 1127 x 1408 pixels?)");
    // The noise is measured after the library has run, on the same scan field used for the dirt
    // check. It is only needed for the report.
    const double pixelNoise = MeasurementNoise(scan, MeasureScanField(scan, checks), checks);
    // The report parses the bytes found by CalculateMap instead of reading the file again.
    ReportMap(*options, ParseOffsetFile(offset, *written), old, fieldExposure, pixelNoise);
    return 0;
}

}  // namespace host
