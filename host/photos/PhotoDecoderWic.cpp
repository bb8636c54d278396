// Photo files through the Windows Imaging Component: its decoders (JPEG, PNG, TIFF, bitmaps and
// whatever else the system has), its colour contexts and transforms, its scaler, its turns and its
// PNG encoder, all part of Windows, so that nothing ships beside the host. The pipeline pulls only
// the placed part of the photo through the colour transform and the scaler; the scaled part is
// turned last (a turn and a scale commute), so that the host holds no more than the target's
// pixels.
#include <initguid.h>
// initguid.h first: the imaging component's GUIDs are defined in this file.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "files/FileRequirements.h"
#include "files/Files.h"
#include "files/Platform.h"
#include "photos/IccProfile.h"
#include "photos/PhotoDecoder.h"
#include "platform/win32/SystemPath.h"

namespace host {

namespace {

// ICC profiles are small; a larger file is no profile.
constexpr uint64_t kMaxProfileBytes = 16 << 20;
// Windows 10's high-quality cubic scaler, which MinGW's headers do not name yet.
constexpr auto kHighQualityCubic = static_cast<WICBitmapInterpolationMode>(4);
// The EXIF colour spaces of a colour context.
constexpr UINT kExifSrgb = 1, kExifAdobeRgb = 2;

// A COM interface, released when it goes.
template <typename T>
class CCom {
public:
    CCom() = default;
    virtual ~CCom() { Reset(); }
    CCom(const CCom&) = delete;
    CCom& operator=(const CCom&) = delete;
    CCom(CCom&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CCom& operator=(CCom&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    // Where a call puts a new interface (the one held before is released).
    T** Out() {
        Reset();
        return &m_p;
    }
    void Reset() {
        if (m_p != nullptr) std::exchange(m_p, nullptr)->Release();
    }

private:
    T* m_p = nullptr;
};

// COM on the calling thread while the object lives, ended only by the object that started it: a
// thread that runs COM already (in another apartment too) keeps it as it was.
class CComScope {
public:
    explicit CComScope(const std::string& path) {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_bStarted = SUCCEEDED(result);
        if (FAILED(result) && result != RPC_E_CHANGED_MODE)
            throw CHostError(path + ": the Windows Imaging Component cannot be started (COM)");
    }
    virtual ~CComScope() {
        if (m_bStarted) CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool m_bStarted = false;
};

std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// The imaging component's failure as one line after the file's name.
std::string Fault(HRESULT result) {
    switch (result) {
        case WINCODEC_ERR_COMPONENTNOTFOUND:
        case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
            return "not an image file of a format this host reads";
        case WINCODEC_ERR_BADHEADER:
        case WINCODEC_ERR_BADIMAGE:
        case WINCODEC_ERR_BADSTREAMDATA:
        case WINCODEC_ERR_BADMETADATAHEADER:
        case WINCODEC_ERR_FRAMEMISSING:
        case WINCODEC_ERR_STREAMREAD:
        case WINCODEC_ERR_STREAMNOTAVAILABLE:
        case WINCODEC_ERR_UNEXPECTEDSIZE:
        case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
            return "the file is corrupt or cut short (" + Hex(result) + ")";
        case E_OUTOFMEMORY:
            return "too large for the memory left";
        case HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION):
            return kInUse;
        case HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED):
            return "cannot be read (access denied)";
        case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
        case WINCODEC_ERR_UNSUPPORTEDOPERATION:
            return "this system's imaging component cannot convert its pixels (" + Hex(result) +
                   ")";
        default:
            return "cannot be decoded: the file is corrupt or cut short, or of a kind the Windows "
                   "Imaging Component does not read (" +
                   Hex(result) + ")";
    }
}

// Throws CHostError naming the file when a call of the imaging component failed.
void Check(HRESULT result, const std::string& path) {
    if (FAILED(result)) throw CHostError(path + ": " + Fault(result));
}

CCom<IWICImagingFactory> MakeFactory(const std::string& path) {
    CCom<IWICImagingFactory> factory;
    const HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()));
    if (FAILED(result))
        throw CHostError(path + ": the Windows Imaging Component is not available (" + Hex(result) +
                         ")");
    return factory;
}

std::string FormatName(const GUID& container) {
    static const std::pair<const GUID*, const char*> kFormats[] = {
        {&GUID_ContainerFormatJpeg, "JPEG"}, {&GUID_ContainerFormatPng, "PNG"},
        {&GUID_ContainerFormatTiff, "TIFF"}, {&GUID_ContainerFormatBmp, "bitmap"},
        {&GUID_ContainerFormatGif, "GIF"},   {&GUID_ContainerFormatWmp, "JPEG XR"},
        {&GUID_ContainerFormatIco, "icon"}};
    for (const auto& [guid, name] : kFormats)
        if (IsEqualGUID(container, *guid)) return name;
    return "image";
}

bool IsOneOf(const GUID& format, std::initializer_list<const GUID*> formats) {
    return std::any_of(formats.begin(), formats.end(),
                       [&](const GUID* known) { return IsEqualGUID(format, *known); });
}

bool IsCmyk(const GUID& format) {
    return IsOneOf(format,
                   {&GUID_WICPixelFormat32bppCMYK, &GUID_WICPixelFormat64bppCMYK,
                    &GUID_WICPixelFormat40bppCMYKAlpha, &GUID_WICPixelFormat80bppCMYKAlpha});
}

bool IsGrey(const GUID& format) {
    return IsOneOf(format, {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,
                            &GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray,
                            &GUID_WICPixelFormat16bppGray});
}

// What the pixel format holds: its channels and the bits of its first channel.
struct CSamples {
    UINT channels = 3;
    UINT bits = 8;
    bool indexed = false;
};

CSamples Samples(IWICImagingFactory* factory, const GUID& format) {
    CSamples samples;
    CCom<IWICComponentInfo> component;
    CCom<IWICPixelFormatInfo> info;
    if (FAILED(factory->CreateComponentInfo(format, component.Out())) ||
        FAILED(component->QueryInterface(IID_IWICPixelFormatInfo,
                                         reinterpret_cast<void**>(info.Out()))))
        return samples;
    UINT bitsPerPixel = 0;
    info->GetChannelCount(&samples.channels);
    info->GetBitsPerPixel(&bitsPerPixel);
    samples.channels = std::max<UINT>(samples.channels, 1);
    samples.bits = bitsPerPixel / samples.channels;
    // The first channel's mask counts its bits where a pixel holds padding (32bppBGR).
    std::vector<BYTE> mask((bitsPerPixel + 7) / 8);
    UINT actual = 0;
    if (!mask.empty() &&
        SUCCEEDED(info->GetChannelMask(0, static_cast<UINT>(mask.size()), mask.data(), &actual))) {
        UINT bits = 0;
        for (UINT i = 0; i < std::min<UINT>(actual, static_cast<UINT>(mask.size())); ++i)
            bits += static_cast<UINT>(__builtin_popcount(mask[i]));
        if (bits > 0) samples.bits = bits;
    }
    CCom<IWICPixelFormatInfo2> info2;
    WICPixelFormatNumericRepresentation representation =
        WICPixelFormatNumericRepresentationUnspecified;
    if (SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2,
                                       reinterpret_cast<void**>(info2.Out()))) &&
        SUCCEEDED(info2->GetNumericRepresentation(&representation)))
        samples.indexed = representation == WICPixelFormatNumericRepresentationIndexed;
    return samples;
}

// A turn of the photo: a mirror image (left to right) first, then quarter turns clockwise.
struct CTurn {
    bool mirrored = false;
    int quarterTurns = 0;
};

// The turn that shows a photo of this EXIF orientation upright.
CTurn Upright(int orientation) {
    static const CTurn kTurns[] = {{false, 0}, {true, 0},  {false, 2}, {true, 2},
                                   {true, 3},  {false, 1}, {true, 1},  {false, 3}};
    return kTurns[std::clamp(orientation, 1, 8) - 1];
}

struct CPoint {
    int32_t x, y;
};

// Where pixel p of a picture turned a quarter clockwise lies in the picture before the turn, of
// height heightBefore.
CPoint BeforeQuarterTurn(CPoint p, int32_t heightBefore) { return {p.y, heightBefore - 1 - p.x}; }

// The rectangle of the turned picture (turned from one of width x height) in the picture before.
CRect BeforeTurn(const CRect& rect, const CTurn& turn, int32_t width, int32_t height) {
    CPoint first{rect.x, rect.y}, last{rect.x + rect.width - 1, rect.y + rect.height - 1};
    // Undone in reverse: the quarter turns from the last back, then the mirror.
    for (int i = turn.quarterTurns; i > 0; --i) {
        const int32_t heightBefore = (i - 1) % 2 == 0 ? height : width;
        first = BeforeQuarterTurn(first, heightBefore);
        last = BeforeQuarterTurn(last, heightBefore);
    }
    if (turn.mirrored) first.x = width - 1 - first.x, last.x = width - 1 - last.x;
    const int32_t left = std::min(first.x, last.x), top = std::min(first.y, last.y);
    return {left, top, std::max(first.x, last.x) - left + 1, std::max(first.y, last.y) - top + 1};
}

// The pixels of a picture of whole-byte pixels, turned by the host: for a system whose flip
// rotator does not turn.
std::vector<BYTE> Turned(const std::vector<BYTE>& pixels, UINT width, UINT height, UINT pixelBytes,
                         const CTurn& turn) {
    std::vector<BYTE> out(pixels.size());
    const bool sideways = turn.quarterTurns % 2 == 1;
    const UINT outWidth = sideways ? height : width;
    const UINT outHeight = sideways ? width : height;
    for (UINT y = 0; y < outHeight; ++y)
        for (UINT x = 0; x < outWidth; ++x) {
            const CRect pixel{static_cast<int32_t>(x), static_cast<int32_t>(y), 1, 1};
            const CRect from =
                BeforeTurn(pixel, turn, static_cast<int32_t>(width), static_cast<int32_t>(height));
            std::memcpy(&out[(static_cast<size_t>(y) * outWidth + x) * pixelBytes],
                        &pixels[(static_cast<size_t>(from.y) * width + from.x) * pixelBytes],
                        pixelBytes);
        }
    return out;
}

// Transparency laid over the border value, pixel by pixel as the scaler pulls the rows: an
// IWICBitmapSource of its own, since the imaging component composes over no background. It
// outlives every object that reads it (it is declared before them) and is never deleted through
// Release.
class CFlattened : public IWICBitmapSource {
public:
    CFlattened(IWICBitmapSource* source, bool sixteenBits, uint8_t border)
        : m_pSource(source), m_bSixteen(sixteenBits), m_nBorder(border) {}
    virtual ~CFlattened() = default;
    CFlattened(const CFlattened&) = delete;
    CFlattened& operator=(const CFlattened&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWICBitmapSource)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IWICBitmapSource*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nReferences; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_nReferences; }
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
        return m_pSource->GetSize(width, height);
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
        return m_pSource->GetPixelFormat(format);
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override {
        return m_pSource->GetResolution(x, y);
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override {
        return WINCODEC_ERR_PALETTEUNAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size,
                                         BYTE* buffer) override {
        const HRESULT result = m_pSource->CopyPixels(rect, stride, size, buffer);
        if (FAILED(result)) return result;
        UINT width = 0, height = 0;
        if (rect != nullptr)
            width = static_cast<UINT>(rect->Width), height = static_cast<UINT>(rect->Height);
        else
            m_pSource->GetSize(&width, &height);
        for (UINT y = 0; y < height; ++y) {
            BYTE* row = buffer + static_cast<size_t>(y) * stride;
            if (m_bSixteen)
                FlattenRow(reinterpret_cast<uint16_t*>(row), width, 65535);
            else
                FlattenRow(row, width, 255);
        }
        return S_OK;
    }

private:
    // Four samples a pixel, alpha the fourth (BGRA or RGBA: the colours are treated alike).
    template <typename Sample>
    void FlattenRow(Sample* pixel, UINT width, uint64_t white) const {
        const uint64_t level = m_nBorder * white / 255;
        for (UINT x = 0; x < width; ++x, pixel += 4) {
            const uint64_t alpha = pixel[3];
            if (alpha == white) continue;
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<Sample>(
                    (pixel[channel] * alpha + level * (white - alpha) + white / 2) / white);
            pixel[3] = static_cast<Sample>(white);
        }
    }

    IWICBitmapSource* m_pSource;
    bool m_bSixteen;
    uint8_t m_nBorder;
    std::atomic<ULONG> m_nReferences{1};
};

// Whether the system's colour transform converts colours at all: sRGB's pure green must come out
// as another value in Adobe RGB (Wine's imaging component, for one, passes the pixels through).
bool ConvertsColours(IWICImagingFactory* factory) {
    BYTE green[3] = {0, 255, 0};
    CCom<IWICBitmap> pixel;
    CCom<IWICColorContext> from, to;
    CCom<IWICColorTransform> transform;
    BYTE out[3] = {0, 255, 0};
    const bool done = SUCCEEDED(factory->CreateBitmapFromMemory(1, 1, GUID_WICPixelFormat24bppBGR,
                                                                3, 3, green, pixel.Out())) &&
                      SUCCEEDED(factory->CreateColorContext(from.Out())) &&
                      SUCCEEDED(from->InitializeFromExifColorSpace(kExifSrgb)) &&
                      SUCCEEDED(factory->CreateColorContext(to.Out())) &&
                      SUCCEEDED(to->InitializeFromExifColorSpace(kExifAdobeRgb)) &&
                      SUCCEEDED(factory->CreateColorTransformer(transform.Out())) &&
                      SUCCEEDED(transform->Initialize(pixel.Get(), from.Get(), to.Get(),
                                                      GUID_WICPixelFormat24bppBGR)) &&
                      SUCCEEDED(transform->CopyPixels(nullptr, 3, 3, out));
    return done && std::memcmp(out, green, 3) != 0;
}

// Whether the scaler interpolates in this mode: a black and white edge enlarged must gain a grey
// (Wine's imaging component, for one, takes the nearest pixel whatever the mode).
bool Interpolates(IWICImagingFactory* factory, WICBitmapInterpolationMode mode) {
    BYTE edge[12] = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    CCom<IWICBitmap> pixels;
    CCom<IWICBitmapScaler> scaler;
    BYTE out[24] = {};
    if (FAILED(factory->CreateBitmapFromMemory(4, 1, GUID_WICPixelFormat24bppBGR, 12, 12, edge,
                                               pixels.Out())) ||
        FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
        FAILED(scaler->Initialize(pixels.Get(), 8, 1, mode)) ||
        FAILED(scaler->CopyPixels(nullptr, 24, 24, out)))
        return false;
    return std::any_of(std::begin(out), std::end(out), [](BYTE v) { return v != 0 && v != 255; });
}

// A colour context of the photo: its first ICC profile, else an EXIF colour space of Adobe RGB.
struct CEmbedded {
    CCom<IWICColorContext> context;
    std::string name;  // the profile's description, or the EXIF colour space's name
    bool cmyk = false;
};

// The container format of the decoder whose signature the file's first bytes carry, if any.
std::optional<GUID> ClaimedFormat(IWICImagingFactory* factory, const std::string& path) {
    CCom<IWICStream> stream;
    CCom<IEnumUnknown> decoders;
    if (FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromFilename(platform::SystemPath(path).c_str(), GENERIC_READ)) ||
        FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                  decoders.Out())))
        return std::nullopt;
    CCom<IUnknown> component;
    ULONG fetched = 0;
    while (decoders->Next(1, component.Out(), &fetched) == S_OK && fetched == 1) {
        CCom<IWICBitmapDecoderInfo> info;
        BOOL matches = FALSE;
        GUID container{};
        const LARGE_INTEGER start{};
        if (SUCCEEDED(component->QueryInterface(IID_IWICBitmapDecoderInfo,
                                                reinterpret_cast<void**>(info.Out()))) &&
            SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
            SUCCEEDED(info->MatchesPattern(stream.Get(), &matches)) && matches &&
            SUCCEEDED(info->GetContainerFormat(&container)))
            return container;
    }
    return std::nullopt;
}

class CWicPhoto : public CPhotoDecoder {
public:
    explicit CWicPhoto(const std::string& path) : m_strPath(path), m_Com(path) {
        m_Factory = MakeFactory(path);
        const HRESULT opened = m_Factory->CreateDecoderFromFilename(
            platform::SystemPath(path).c_str(), nullptr, GENERIC_READ,
            WICDecodeMetadataCacheOnDemand, m_Decoder.Out());
        if (opened == WINCODEC_ERR_COMPONENTNOTFOUND || opened == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
            // No decoder took the file: one that knows its signature and failed on the rest
            // tells a damaged file from one of an unknown format.
            const std::optional<GUID> claimed = ClaimedFormat(m_Factory.Get(), path);
            if (claimed)
                throw CHostError(path + ": " + FormatName(*claimed) +
                                 " data that cannot be decoded: it is corrupt, cut short or too "
                                 "large for the memory");
        }
        Check(opened, path);
        GUID container{};
        Check(m_Decoder->GetContainerFormat(&container), path);
        m_strFormat = FormatName(container);
        Check(m_Decoder->GetFrame(0, m_Frame.Out()), path);
        Check(m_Frame->GetSize(&m_nStoredWidth, &m_nStoredHeight), path);
        const uint64_t pixels = static_cast<uint64_t>(m_nStoredWidth) * m_nStoredHeight;
        if (pixels > kMaxPhotoPixels)
            throw CHostError(path + ": its header claims " + std::to_string(m_nStoredWidth) +
                             " x " + std::to_string(m_nStoredHeight) + " pixels, more than the " +
                             std::to_string(kMaxPhotoPixels / 1000000) +
                             " million this host decodes; refused unread");
        if (pixels == 0) throw CHostError(path + ": " + Fault(WINCODEC_ERR_BADHEADER));
        Check(m_Frame->GetPixelFormat(&m_PixelFormat), path);
        m_Samples = Samples(m_Factory.Get(), m_PixelFormat);
        ReadOrientation(container);
    }
    CWicPhoto(const CWicPhoto&) = delete;
    CWicPhoto& operator=(const CWicPhoto&) = delete;

    int32_t Width() const override {
        return static_cast<int32_t>(Sideways() ? StoredHeight() : StoredWidth());
    }
    int32_t Height() const override {
        return static_cast<int32_t>(Sideways() ? StoredWidth() : StoredHeight());
    }
    std::string Description() const override {
        std::string text = m_strFormat + ", " + std::to_string(m_nStoredWidth) + " x " +
                           std::to_string(m_nStoredHeight) + " pixels, ";
        if (m_Samples.indexed)
            text += "a palette of " + std::to_string(m_Samples.bits) + "-bit indices";
        else
            text += std::to_string(m_Samples.channels) + " channel" +
                    (m_Samples.channels == 1 ? "" : "s") + " of " + std::to_string(m_Samples.bits) +
                    (m_Samples.bits == 1 ? " bit" : " bits");
        if (m_nOrientation != 1)
            text += ", EXIF orientation " + std::to_string(m_nOrientation) + " applied (" +
                    std::to_string(Width()) + " x " + std::to_string(Height()) + ")";
        return text;
    }
    std::vector<std::string> Shortcomings() const override { return m_Shortcomings; }

    CPicture Render(const CPlacement& placement, const CPhotoOptions& options,
                    std::string& colours) override {
        const CTurn turn = Combined(placement.quarterTurns);
        const CRect part = StoredPart(placement);
        CCom<IWICBitmapClipper> clipper;
        Check(m_Factory->CreateBitmapClipper(clipper.Out()), m_strPath);
        const WICRect rect{part.x, part.y, part.width, part.height};
        Check(clipper->Initialize(m_Frame.Get(), &rect), m_strPath);
        CCom<IWICBitmapSource> coloured = Coloured(clipper.Get(), options, colours);
        Check(coloured->GetPixelFormat(&m_WorkFormat), m_strPath);
        CFlattened flattened(coloured.Get(), PixelBytes() == 8, options.border);
        IWICBitmapSource* opaque = HasAlpha() ? &flattened : coloured.Get();
        const bool sideways = turn.quarterTurns % 2 == 1;
        const CRect& target = placement.target;
        CCom<IWICBitmap> scaled = Scaled(opaque, sideways ? target.height : target.width,
                                         sideways ? target.width : target.height);
        return Picture(scaled.Get(), turn, target);
    }

private:
    UINT StoredWidth() const { return m_nStoredWidth; }
    UINT StoredHeight() const { return m_nStoredHeight; }
    bool Sideways() const { return Upright(m_nOrientation).quarterTurns % 2 == 1; }
    // Samples of more than 8 bits are carried at 16 bits until they are rounded at the end.
    bool SixteenBits() const { return !m_Samples.indexed && m_Samples.bits > 8; }
    const GUID& WorkFormat() const {
        return SixteenBits() ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
    }
    // The format the pixels are carried in from the colour conversion on: 32bppBGRA, or one of
    // 16-bit samples, 64bppRGBA, 48bppRGB or 16bppGray.
    UINT PixelBytes() const {
        if (IsEqualGUID(m_WorkFormat, GUID_WICPixelFormat16bppGray)) return 2;
        if (IsEqualGUID(m_WorkFormat, GUID_WICPixelFormat48bppRGB)) return 6;
        return IsEqualGUID(m_WorkFormat, GUID_WICPixelFormat64bppRGBA) ? 8 : 4;
    }
    bool HasAlpha() const { return PixelBytes() == 4 || PixelBytes() == 8; }

    void ReadOrientation(const GUID& container) {
        const wchar_t* query =
            IsEqualGUID(container, GUID_ContainerFormatJpeg)   ? L"/app1/ifd/{ushort=274}"
            : IsEqualGUID(container, GUID_ContainerFormatTiff) ? L"/ifd/{ushort=274}"
                                                               : nullptr;
        if (query == nullptr) return;
        CCom<IWICMetadataQueryReader> reader;
        const bool readable = SUCCEEDED(m_Frame->GetMetadataQueryReader(reader.Out()));
        PROPVARIANT value;
        PropVariantInit(&value);
        const bool found = readable && SUCCEEDED(reader->GetMetadataByName(query, &value));
        if (found && value.vt == VT_UI2 && value.uiVal >= 1 && value.uiVal <= 8)
            m_nOrientation = value.uiVal;
        PropVariantClear(&value);
        // Every JPEG and TIFF file has some metadata (a JFIF or EXIF block, the TIFF tags): none
        // at all means that the component reads none of this format (Wine's for JPEG).
        if (!found && !(readable && HasMetadata(reader.Get())))
            m_Shortcomings.push_back(
                "the EXIF orientation: this system's imaging component reads "
                "no metadata of this " +
                m_strFormat + " file, so the photo is taken as upright");
    }

    // Whether the reader holds any metadata: a name from its enumerator, else one of the blocks
    // that JPEG and TIFF files carry (for a component whose enumerator is a stub, as Wine's is).
    static bool HasMetadata(IWICMetadataQueryReader* reader) {
        CCom<IEnumString> names;
        LPOLESTR name = nullptr;
        ULONG fetched = 0;
        const bool listed = SUCCEEDED(reader->GetEnumerator(names.Out())) &&
                            names->Next(1, &name, &fetched) == S_OK && fetched == 1;
        CoTaskMemFree(name);
        if (listed) return true;
        for (const wchar_t* block : {L"/app0", L"/app1", L"/ifd"}) {
            PROPVARIANT value;
            PropVariantInit(&value);
            const bool present = SUCCEEDED(reader->GetMetadataByName(block, &value));
            PropVariantClear(&value);
            if (present) return true;
        }
        return false;
    }

    // The EXIF orientation's turn followed by the placement's quarter turns.
    CTurn Combined(int quarterTurns) const {
        CTurn turn = Upright(m_nOrientation);
        turn.quarterTurns = (turn.quarterTurns + quarterTurns) % 4;
        return turn;
    }

    // The placement's source part in the file's own pixels: through the placement's turn back to
    // the crop, then through the EXIF orientation's turn back to the file.
    CRect StoredPart(const CPlacement& placement) const {
        const CRect& crop = placement.crop;
        CRect inCrop =
            BeforeTurn(placement.source, {false, placement.quarterTurns}, crop.width, crop.height);
        inCrop.x += crop.x;
        inCrop.y += crop.y;
        return BeforeTurn(inCrop, Upright(m_nOrientation), static_cast<int32_t>(m_nStoredWidth),
                          static_cast<int32_t>(m_nStoredHeight));
    }

    CCom<IWICColorContext> NewContext() {
        CCom<IWICColorContext> context;
        Check(m_Factory->CreateColorContext(context.Out()), m_strPath);
        return context;
    }

    // The photo's own colour context, if it has a usable one; damaged tells that it has one that
    // cannot be read, unread that the component reads no colour contexts of this format at all
    // (Wine's for JPEG).
    std::optional<CEmbedded> EmbeddedContext(bool& damaged, bool& unread) {
        damaged = false;
        UINT count = 0;
        unread = FAILED(m_Frame->GetColorContexts(0, nullptr, &count));
        if (unread || count == 0) return std::nullopt;
        std::vector<CCom<IWICColorContext>> contexts(count);
        std::vector<IWICColorContext*> pointers;
        for (CCom<IWICColorContext>& context : contexts) {
            context = NewContext();
            pointers.push_back(context.Get());
        }
        if (FAILED(m_Frame->GetColorContexts(count, pointers.data(), &count))) return std::nullopt;
        std::optional<CEmbedded> exif;
        for (CCom<IWICColorContext>& context : contexts) {
            WICColorContextType type{};
            if (FAILED(context->GetType(&type))) continue;
            if (type == WICColorContextExifColorSpace) {
                // An EXIF colour space of sRGB says what an untagged photo is taken as anyway.
                UINT space = 0;
                if (!exif && SUCCEEDED(context->GetExifColorSpace(&space)) &&
                    space == kExifAdobeRgb)
                    exif = CEmbedded{std::move(context), "EXIF colour space Adobe RGB", false};
                continue;
            }
            UINT size = 0;
            if (FAILED(context->GetProfileBytes(0, nullptr, &size)) || size == 0) continue;
            std::vector<BYTE> bytes(size);
            if (FAILED(context->GetProfileBytes(size, bytes.data(), &size))) continue;
            const std::optional<CIccProfile> profile = ReadIccProfile(bytes);
            if (!profile) {
                damaged = true;
                continue;
            }
            return CEmbedded{std::move(context), profile->description,
                             profile->colourSpace == "CMYK"};
        }
        return exif;
    }

    // The working space's colour context: sRGB, or the options' working profile.
    CCom<IWICColorContext> WorkingContext(const CPhotoOptions& options) {
        CCom<IWICColorContext> context = NewContext();
        if (options.workingProfile.empty())
            Check(context->InitializeFromExifColorSpace(kExifSrgb), m_strPath);
        else if (FAILED(context->InitializeFromFilename(
                     platform::SystemPath(options.workingProfile).c_str())))
            throw CHostError(options.workingProfile +
                             ": cannot be read as a colour profile (--working-profile)");
        return context;
    }

    // The part in the format the colour transform takes it in: CMYK and grey as they are (so that
    // their profiles fit), anything else as the work format.
    // The part in the format; empty, with the component's failure in result, when it cannot be
    // converted.
    CCom<IWICBitmapSource> TryConverted(IWICBitmapSource* part, const GUID& format,
                                        HRESULT& result) {
        CCom<IWICFormatConverter> converter;
        CCom<IWICBitmapSource> source;
        result = m_Factory->CreateFormatConverter(converter.Out());
        if (SUCCEEDED(result))
            result = converter->Initialize(part, format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        if (SUCCEEDED(result))
            result = converter->QueryInterface(IID_IWICBitmapSource,
                                               reinterpret_cast<void**>(source.Out()));
        return source;
    }

    CCom<IWICBitmapSource> Converted(IWICBitmapSource* part, const GUID& format) {
        HRESULT result = S_OK;
        CCom<IWICBitmapSource> source = TryConverted(part, format, result);
        Check(result, m_strPath);
        return source;
    }

    // The part without colour conversion, in the work format; 16-bit RGB with or without alpha
    // and 16-bit grey as decoded where the component cannot widen them (Wine's converts none of
    // them into another).
    CCom<IWICBitmapSource> InWorkFormat(IWICBitmapSource* part) {
        HRESULT result = S_OK;
        CCom<IWICBitmapSource> source = TryConverted(part, WorkFormat(), result);
        if (SUCCEEDED(result)) return source;
        if (!SixteenBits() ||
            !IsOneOf(m_PixelFormat, {&GUID_WICPixelFormat48bppRGB, &GUID_WICPixelFormat64bppRGBA,
                                     &GUID_WICPixelFormat16bppGray}))
            Check(result, m_strPath);
        Check(part->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(source.Out())),
              m_strPath);
        return source;
    }

    const GUID& TransformInput() const {
        if (IsCmyk(m_PixelFormat)) return GUID_WICPixelFormat32bppCMYK;
        if (IsGrey(m_PixelFormat))
            return SixteenBits() ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat8bppGray;
        return WorkFormat();
    }

    CCom<IWICBitmapSource> Transformed(IWICBitmapSource* part, IWICColorContext* from,
                                       IWICColorContext* to) {
        CCom<IWICBitmapSource> input = Converted(part, TransformInput());
        CCom<IWICColorTransform> transform;
        Check(m_Factory->CreateColorTransformer(transform.Out()), m_strPath);
        const HRESULT result = transform->Initialize(input.Get(), from, to, WorkFormat());
        if (FAILED(result))
            throw CHostError(m_strPath + ": its colours cannot be converted (" + Hex(result) + ")");
        CCom<IWICBitmapSource> source;
        Check(
            transform->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(source.Out())),
            m_strPath);
        return source;
    }

    // The part in the working space, in the work format: an embedded profile converted from, an
    // untagged photo taken as sRGB.
    CCom<IWICBitmapSource> Coloured(IWICBitmapSource* part, const CPhotoOptions& options,
                                    std::string& colours) {
        const std::string target = options.workingProfile.empty()
                                       ? "sRGB"
                                       : "the working profile " + options.workingProfile;
        bool damaged = false, unread = false;
        std::optional<CEmbedded> embedded = EmbeddedContext(damaged, unread);
        const bool cmyk = IsCmyk(m_PixelFormat);
        if (!embedded && cmyk)
            throw CHostError(m_strPath + ": a CMYK image without a usable colour profile (" +
                             (unread    ? "this system's imaging component reads none of its format"
                              : damaged ? "its profile cannot be read"
                                        : "it has none") +
                             "): its colours cannot be known");
        const bool converts = ConvertsColours(m_Factory.Get());
        std::string found = "no embedded profile: ";
        if (embedded) found = "embedded profile \"" + embedded->name + "\", ";
        if (damaged && !embedded) found = "an unreadable embedded profile, ignored: ";
        if (unread)
            found =
                "an embedded profile NOT looked for: this system's imaging component reads "
                "none from " +
                m_strFormat + " files; ";
        if (!embedded) found += "taken as sRGB, ";
        if (!embedded && options.workingProfile.empty()) {
            colours = found + "left as it is";
            return InWorkFormat(part);
        }
        if (!converts) {
            if (cmyk)
                throw CHostError(m_strPath +
                                 ": a CMYK image, and this system's imaging component converts no "
                                 "colours: its colours cannot be known");
            colours = found + "NOT converted to " + target +
                      ": this system's imaging component converts no colours, so they are "
                      "exposed as stored";
            return InWorkFormat(part);
        }
        CCom<IWICColorContext> to = WorkingContext(options);
        if (!embedded) {
            embedded = CEmbedded{NewContext(), "sRGB", false};
            Check(embedded->context->InitializeFromExifColorSpace(kExifSrgb), m_strPath);
        }
        colours = found + "converted to " + target;
        return Transformed(part, embedded->context.Get(), to.Get());
    }

    // The scaler's mode: high-quality cubic (Windows 10 on), else Fant; a note when the system's
    // scaler takes the nearest pixel instead.
    CCom<IWICBitmapScaler> Scaler(IWICBitmapSource* source, UINT width, UINT height) {
        CCom<IWICBitmapScaler> scaler;
        Check(m_Factory->CreateBitmapScaler(scaler.Out()), m_strPath);
        WICBitmapInterpolationMode mode = kHighQualityCubic;
        if (FAILED(scaler->Initialize(source, width, height, mode))) {
            // A new scaler: one whose initialisation failed need not take another.
            mode = WICBitmapInterpolationModeFant;
            Check(m_Factory->CreateBitmapScaler(scaler.Out()), m_strPath);
            Check(scaler->Initialize(source, width, height, mode), m_strPath);
            m_Shortcomings.push_back(
                "scaled with the Fant resampler: this system's imaging component has no "
                "high-quality cubic scaler (Windows 10 and later have)");
        }
        if (!Interpolates(m_Factory.Get(), mode))
            m_Shortcomings.push_back(
                "scaled by taking the nearest pixel: this system's imaging component does not "
                "interpolate, so edges may show steps and fine patterns alias");
        return scaler;
    }

    // The flattened part scaled to width x height and decoded, every pixel of it, into memory.
    CCom<IWICBitmap> Scaled(IWICBitmapSource* source, int32_t width, int32_t height) {
        UINT sourceWidth = 0, sourceHeight = 0;
        Check(source->GetSize(&sourceWidth, &sourceHeight), m_strPath);
        CCom<IWICBitmapScaler> scaler;
        if (sourceWidth != static_cast<UINT>(width) || sourceHeight != static_cast<UINT>(height))
            scaler = Scaler(source, static_cast<UINT>(width), static_cast<UINT>(height));
        CCom<IWICBitmap> bitmap;
        Check(m_Factory->CreateBitmapFromSource(scaler.Get() ? scaler.Get() : source,
                                                WICBitmapCacheOnLoad, bitmap.Out()),
              m_strPath);
        return bitmap;
    }

    // The scaled pixels turned by the imaging component's flip rotator (a mirror image and a turn
    // in two steps, so that their order is never in doubt); empty when it cannot turn them.
    std::vector<BYTE> TurnedByComponent(IWICBitmap* scaled, const CTurn& turn, UINT width,
                                        UINT height) {
        CCom<IWICBitmapSource> source;
        Check(scaled->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(source.Out())),
              m_strPath);
        const std::pair<bool, WICBitmapTransformOptions> steps[] = {
            {turn.mirrored, WICBitmapTransformFlipHorizontal},
            {turn.quarterTurns != 0, static_cast<WICBitmapTransformOptions>(turn.quarterTurns)}};
        for (const auto& [needed, option] : steps) {
            if (!needed) continue;
            CCom<IWICBitmapFlipRotator> rotator;
            CCom<IWICBitmapSource> next;
            if (FAILED(m_Factory->CreateBitmapFlipRotator(rotator.Out())) ||
                FAILED(rotator->Initialize(source.Get(), option)) ||
                FAILED(rotator->QueryInterface(IID_IWICBitmapSource,
                                               reinterpret_cast<void**>(next.Out()))))
                return {};
            source = std::move(next);
        }
        const UINT stride = width * PixelBytes();
        std::vector<BYTE> pixels(static_cast<size_t>(stride) * height);
        if (FAILED(source->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                      pixels.data())))
            return {};
        return pixels;
    }

    // The scaled pixels turned, each rounded to 8 bits, as the target's picture.
    CPicture Picture(IWICBitmap* scaled, const CTurn& turn, const CRect& target) {
        const UINT width = static_cast<UINT>(target.width),
                   height = static_cast<UINT>(target.height);
        std::vector<BYTE> pixels;
        if (turn.mirrored || turn.quarterTurns != 0)
            pixels = TurnedByComponent(scaled, turn, width, height);
        if (pixels.empty()) {
            // Not turned (or the system's flip rotator cannot turn: Wine's mirrors top to bottom
            // only): the pixels as scaled, turned here.
            UINT scaledWidth = 0, scaledHeight = 0;
            Check(scaled->GetSize(&scaledWidth, &scaledHeight), m_strPath);
            const UINT stride = scaledWidth * PixelBytes();
            pixels.resize(static_cast<size_t>(stride) * scaledHeight);
            Check(scaled->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                     pixels.data()),
                  m_strPath);
            if (turn.mirrored || turn.quarterTurns != 0)
                pixels = Turned(pixels, scaledWidth, scaledHeight, PixelBytes(), turn);
        }
        CPicture picture(target.width, target.height);
        const size_t pixelBytes = PixelBytes();
        for (int32_t y = 0; y < target.height; ++y)
            for (int32_t x = 0; x < target.width; ++x) {
                const BYTE* pixel =
                    &pixels[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * pixelBytes];
                if (pixelBytes == 4) {
                    picture.SetColour(x, y, pixel[0], pixel[1], pixel[2]);
                } else if (pixelBytes == 2) {
                    uint16_t grey;
                    std::memcpy(&grey, pixel, sizeof grey);
                    picture.SetGrey(x, y, EightBits(grey));
                } else {
                    uint16_t rgb[3];
                    std::memcpy(rgb, pixel, sizeof rgb);
                    picture.SetColour(x, y, EightBits(rgb[2]), EightBits(rgb[1]),
                                      EightBits(rgb[0]));
                }
            }
        return picture;
    }

    // A 16-bit sample rounded to 8 bits (not cut to its high byte).
    static uint8_t EightBits(uint16_t sample) {
        return static_cast<uint8_t>((sample * 255u + 32767u) / 65535u);
    }

    std::string m_strPath;
    CComScope m_Com;  // before the interfaces, so that COM ends after they are released
    CCom<IWICImagingFactory> m_Factory;
    CCom<IWICBitmapDecoder> m_Decoder;
    CCom<IWICBitmapFrameDecode> m_Frame;
    std::string m_strFormat;
    UINT m_nStoredWidth = 0, m_nStoredHeight = 0;
    WICPixelFormatGUID m_PixelFormat{};
    WICPixelFormatGUID m_WorkFormat{};
    CSamples m_Samples;
    int m_nOrientation = 1;
    std::vector<std::string> m_Shortcomings;
};

// The picture's pixels as a PNG file's bytes, encoded by the imaging component into memory.
std::vector<uint8_t> PngBytes(const std::string& path, const CPicture& picture) {
    CComScope com(path);
    CCom<IWICImagingFactory> factory = MakeFactory(path);
    CCom<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()), path);
    CCom<IWICBitmapEncoder> encoder;
    Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), path);
    Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), path);
    CCom<IWICBitmapFrameEncode> frame;
    CCom<IPropertyBag2> properties;
    Check(encoder->CreateNewFrame(frame.Out(), properties.Out()), path);
    Check(frame->Initialize(properties.Get()), path);
    const UINT width = static_cast<UINT>(picture.Width()),
               height = static_cast<UINT>(picture.Height());
    Check(frame->SetSize(width, height), path);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    Check(frame->SetPixelFormat(&format), path);
    const UINT stride = width * 3;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * height);
    if (!rows.empty()) std::memcpy(rows.data(), picture.Pixel(0, 0), rows.size());
    CCom<IWICBitmap> bitmap;
    Check(
        factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat24bppBGR, stride,
                                        static_cast<UINT>(rows.size()), rows.data(), bitmap.Out()),
        path);
    // WriteSource converts to the format the encoder chose, where it is not 24-bit BGR.
    Check(frame->WriteSource(bitmap.Get(), nullptr), path);
    Check(frame->Commit(), path);
    Check(encoder->Commit(), path);
    HGLOBAL memory = nullptr;
    Check(GetHGlobalFromStream(stream.Get(), &memory), path);
    STATSTG status{};
    Check(stream->Stat(&status, STATFLAG_NONAME), path);
    const size_t size = static_cast<size_t>(status.cbSize.QuadPart);
    const void* bytes = GlobalLock(memory);
    if (bytes == nullptr) throw CHostError(path + ": the PNG file could not be made");
    std::vector<uint8_t> png(static_cast<const uint8_t*>(bytes),
                             static_cast<const uint8_t*>(bytes) + size);
    GlobalUnlock(memory);
    return png;
}

}  // namespace

bool ReadsPhotos() { return true; }

std::unique_ptr<CPhotoDecoder> OpenPhoto(const std::string& path) {
    RequireFile(path, "image");
    return std::make_unique<CWicPhoto>(path);
}

void RequireWorkingProfile(const std::string& path) {
    RequireFile(path, "--working-profile");
    const std::vector<uint8_t> bytes = ReadWholeFile(path, kMaxProfileBytes);
    const std::optional<CIccProfile> profile = ReadIccProfile(bytes);
    if (!profile || !profile->usableAsOutput)
        throw CHostError(path +
                         ": no ICC profile of an RGB colour space that photos can be "
                         "converted to (--working-profile)");
}

void WritePng(const std::string& path, const CPicture& picture) {
    WriteFileSafely(path, PngBytes(path, picture));
}

}  // namespace host
