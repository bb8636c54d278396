// A photo made into the frame: a frame-size bitmap passed through, any other photo decoded,
// placed and laid on a frame of the border value.
#include "photos/Photo.h"

#include <algorithm>
#include <memory>

#include "common/Errors.h"
#include "photos/PhotoDecoder.h"

namespace host {

namespace {

// A 2560 x 2048 24-bit bitmap stored bottom-up: the library's own input, taken as it is.
bool IsFrameBitmap(const std::string& path) {
    // A file that cannot be read as a bitmap is not an error here: it simply falls through to the
    // photo decoder.
    try {
        const CBitmapSize size = ReadBitmapSize(path);
        return size.width == kImageWidth && size.height == kImageHeight && size.bitCount == 24;
    } catch (const CHostError&) {
        return false;
    }
}

const char* TurnText(int quarterTurns) {
    static const char* const kTexts[] = {"", ", turned 90 degrees clockwise",
                                         ", turned 180 degrees", ", turned 270 degrees clockwise"};
    // The & 3 keeps any turn count in 0..3. Example: 5 selects index 1, the 90 degree text.
    return kTexts[quarterTurns & 3];
}

std::string PlacementLine(const CPlacement& placement, const CPhotoOptions& options, int32_t width,
                          int32_t height) {
    std::string line = options.fit == EPhotoFit::Fit ? "fit" : "fill";
    if (options.crop) line += ", crop " + RectText(placement.crop);
    line += TurnText(placement.quarterTurns);
    // The part of the photo used is shown when it is less than the whole photo, or after an odd
    // number of quarter turns, where the part's width and height are swapped.
    if (placement.source.width != width || placement.source.height != height ||
        placement.quarterTurns % 2 == 1)
        line += ", its part " + RectText(placement.source);
    line += " -> " + RectText(placement.target) + " in the 2560 x 2048 frame";
    // The border is only mentioned when the photo does not cover the whole frame.
    if (placement.target.width != kImageWidth || placement.target.height != kImageHeight)
        line += ", border " + std::to_string(options.border);
    return line;
}

// The rendered photo laid into a frame of the border value at the target's place.
CPicture FrameOf(const CPicture& photo, const CRect& target, uint8_t border) {
    // The frame starts filled with the border value. Each of the target's rows is copied from the
    // photo's row of the same index, 3 bytes a pixel, so the rendered photo must be at least the
    // target's size.
    CPicture frame(kImageWidth, kImageHeight, border);
    for (int32_t y = 0; y < target.height; ++y)
        std::copy_n(photo.Pixel(0, y), static_cast<size_t>(target.width) * 3,
                    frame.Pixel(target.x, target.y + y));
    return frame;
}

}  // namespace

CPhotoOptions MakePhotoOptions(bool fill, const std::string& crop, const std::string& area,
                               const std::string& rotate, int border,
                               const std::string& workingProfile) {
    CPhotoOptions options;
    options.fit = fill ? EPhotoFit::Fill : EPhotoFit::Fit;
    if (!crop.empty()) options.crop = ParseCrop(crop);
    if (!area.empty()) options.area = ParseArea(area);
    options.rotation = ParseRotation(rotate.empty() ? "0" : rotate);
    // The border is checked before the cast, so 256 is refused instead of wrapping to 0.
    if (border < 0 || border > 255)
        throw CUsageError("--border " + std::to_string(border) + ": give a value 0..255");
    options.border = static_cast<uint8_t>(border);
    options.workingProfile = workingProfile;
    // A working profile is checked only when one is named.
    if (!workingProfile.empty()) RequireWorkingProfile(workingProfile);
    return options;
}

CPreparedPhoto PreparePhoto(const std::string& path, const CPhotoOptions& options) {
    CPreparedPhoto prepared;
    // A frame bitmap is passed through only when the options keep its geometry. Its placement is
    // still computed, here covering the whole frame, so that the preview outline has a target.
    if (options.KeepsGeometry() && IsFrameBitmap(path)) {
        prepared.passedThrough = true;
        prepared.frame = ReadBitmap(path);
        prepared.placement = PlacePhoto(kImageWidth, kImageHeight, options);
        prepared.report.push_back("photo: " + path +
                                  ": a 2560 x 2048 24-bit bitmap, handed to the library unchanged "
                                  "(taken as already in the working colour space)");
        return prepared;
    }
    if (!ReadsPhotos())
        throw CHostError(path +
                         ": this build of kavrel-host reads no photo files, only 2560 x 2048 "
                         "24-bit bitmaps placed unchanged (it was built without photo input)");
    const std::unique_ptr<CPhotoDecoder> decoder = OpenPhoto(path);
    prepared.placement = PlacePhoto(decoder->Width(), decoder->Height(), options);
    std::string colours;
    // Render writes its description of the colour handling into colours, which the report takes a
    // few lines below.
    const CPicture photo = decoder->Render(prepared.placement, options, colours);
    prepared.frame = FrameOf(photo, prepared.placement.target, options.border);
    prepared.report.push_back("photo: " + path + ": " + decoder->Description());
    prepared.report.push_back("colours: " + colours);
    prepared.report.push_back("placement: " + PlacementLine(prepared.placement, options,
                                                            decoder->Width(), decoder->Height()));
    for (const std::string& shortcoming : decoder->Shortcomings())
        prepared.report.push_back("not done: " + shortcoming);
    return prepared;
}

CPicture PreviewPicture(const CPreparedPhoto& photo) {
    constexpr int32_t kShrink = 4;
    CPicture preview(kImageWidth / kShrink, kImageHeight / kShrink);
    // Each preview pixel the mean of its 4 x 4 frame pixels.
    for (int32_t y = 0; y < preview.Height(); ++y)
        for (int32_t x = 0; x < preview.Width(); ++x)
            for (int channel = 0; channel < 3; ++channel) {
                unsigned sum = 0;
                for (int32_t dy = 0; dy < kShrink; ++dy)
                    for (int32_t dx = 0; dx < kShrink; ++dx)
                        sum += photo.frame.Pixel(x * kShrink + dx, y * kShrink + dy)[channel];
                // Each preview pixel is rounded to the nearest value: a block sum plus 8, divided
                // by 16. Example: a sum of 200 gives 208 / 16 = 13.
                preview.Pixel(x, y)[channel] =
                    static_cast<uint8_t>((sum + kShrink * kShrink / 2) / (kShrink * kShrink));
            }
    // The photo's place outlined in red, one preview pixel wide, on its outermost pixels.
    const CRect& t = photo.placement.target;
    const int32_t left = t.x / kShrink, top = t.y / kShrink;
    // Right and bottom use the target's last pixel, not the one past it. Example: x 320 and width
    // 1920 give left 80 and right 2239 / 4 = 559.
    const int32_t right = (t.x + t.width - 1) / kShrink, bottom = (t.y + t.height - 1) / kShrink;
    for (int32_t x = left; x <= right; ++x) {
        preview.SetColour(x, top, 0, 0, 255);
        preview.SetColour(x, bottom, 0, 0, 255);
    }
    for (int32_t y = top; y <= bottom; ++y) {
        preview.SetColour(left, y, 0, 0, 255);
        preview.SetColour(right, y, 0, 0, 255);
    }
    return preview;
}

}  // namespace host
