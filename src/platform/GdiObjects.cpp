// Pens, brushes, fonts, bitmaps and regions.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatformPrivate.h"
#include "platform/Resource.h"

using namespace platform;

namespace platform {
// Makes a surface of at least 1 x 1 pixels, so a zero or negative width or height still yields a
// valid image rather than a null one, filled with the given pixel value.
std::shared_ptr<Surface> MakeSurface(int w, int h, QImage::Format f, QRgb fill) {
    QImage img(std::max(w, 1), std::max(h, 1), f);
    img.fill(fill);
    return std::make_shared<Surface>(std::move(img));
}
// Ratios of 1 or less get a plain surface. Above 1 the device size is rounded up and the ratio is
// set on the image, so its logical size covers the request: 101 x 40 at ratio 1.5 gives
// ceil(151.5) x 60 = 152 x 60 device pixels.
std::shared_ptr<Surface> MakeSurfaceAt(int w, int h, qreal ratio) {
    if (ratio <= 1.0) return MakeSurface(w, h);
    auto sf = MakeSurface((int)std::ceil(std::max(w, 1) * ratio),
                          (int)std::ceil(std::max(h, 1) * ratio));
    sf->image.setDevicePixelRatio(ratio);
    return sf;
}

// A negative height asks for the character height in pixels, so FontFromLogFont draws this default
// at 12 pixels.
LOGFONT DefaultLogFont() {
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfFaceName = "WenQuanYi Micro Hei";
    return lf;
}

// Built once, on first use; C++ makes that first initialisation thread-safe. Every listed face
// maps to one installed family, and the monospaced face maps to its fixed-pitch companion.
const std::vector<std::pair<QString, QString>>& FaceSubstitutions() {
    static const std::vector<std::pair<QString, QString>> table = [] {
        std::vector<std::pair<QString, QString>> t;
        const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
        for (const char* face :
             {"宋体", "新宋体", "SimSun", "NSimSun", "微软雅黑", "Microsoft YaHei", "黑体", "SimHei",
              "楷体", "Arial", "Tahoma", "Verdana", "MS Sans Serif", "System", "Times New Roman"})
            t.emplace_back(QString::fromUtf8(face), cjk);
        t.emplace_back(QStringLiteral("Courier New"), QStringLiteral("WenQuanYi Micro Hei Mono"));
        return t;
    }();
    return table;
}

// Linear, case-insensitive scan where the first match wins. A face not in the table is handed to
// the toolkit unchanged.
QString InstalledFamily(const QString& face) {
    for (const auto& [named, installed] : FaceSubstitutions())
        if (named.compare(face, Qt::CaseInsensitive) == 0) return installed;
    return face;
}

// The largest font drawn, in pixels: beyond any screen's height.
constexpr int64_t kMaxFontPixels = 1024;

QFont FontFromLogFont(const LOGFONT& lf) {
    // The installed face at once rather than through the toolkit's substitution: the same
    // glyphs, and every font of the face shares one list of fallback fonts, which the font
    // configuration takes long to sort.
    QFont f(lf.lfFaceName.empty() ? QStringLiteral("WenQuanYi Micro Hei")
                                  : InstalledFamily(ToQ(lf.lfFaceName)));
    // Heights also come from files (drawing tools keep their fonts'): any height is taken,
    // in 64 bits, and a font larger than a screen is drawn at the largest size one shows.
    const int64_t height = lf.lfHeight;
    // Worked cases: -16 gives 16; 20 gives 20*4/5 = 16; 0 gives 12; 1 gives 0, clamped up to 1. In
    // 64 bits, negating the most negative LONG cannot overflow before the clamp caps it at 1024.
    const int64_t px = height < 0 ? -height : (height > 0 ? height * 4 / 5 : 12);
    f.setPixelSize(int(std::clamp<int64_t>(px, 1, kMaxFontPixels)));
    // Only the bold flag is set, so weights below 600 all draw at normal weight, and 600 through
    // 1000 all draw alike.
    if (lf.lfWeight >= 600) f.setBold(true);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setStyleStrategy(QFont::PreferDefault);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}
}  // namespace platform

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    // Only the low four style bits are kept, so extra flags are dropped. Width and colour are
    // stored as given and nothing is checked, so creation always succeeds.
    m_style = style & PS_STYLE_MASK;
    m_width = width;
    m_color = color;
    m_created = true;
    return TRUE;
}
// Reports whether the pen was created, so a second delete returns FALSE. Style, width and colour
// stay as they were.
BOOL CPen::DeleteObject() {
    BOOL was = m_created;
    m_created = false;
    return was;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_style = BS_SOLID;
    m_color = color;
    m_created = true;
    return TRUE;
}
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) {
    // A hatch outside HS_HORIZONTAL..HS_DIAGCROSS fails and leaves the brush exactly as it was.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return FALSE;
    m_style = BS_HATCHED;
    m_hatch = hatch;
    m_color = color;
    m_created = true;
    return TRUE;
}
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    if (!bitmap || !bitmap->m_surface) return FALSE;
    m_style = BS_PATTERN;
    // QImage::copy makes a deep copy, so later drawing on the bitmap does not change what the
    // brush paints.
    m_pattern = std::make_shared<Surface>(bitmap->m_surface->Logical().copy());
    m_created = true;
    return TRUE;
}
BOOL CBrush::CreateStockNull() {
    m_style = BS_NULL;
    m_created = true;
    return TRUE;
}
BOOL CBrush::DeleteObject() {
    BOOL was = m_created;
    m_created = false;
    // Dropping the pattern frees its copied pixels as soon as the brush is deleted.
    m_pattern.reset();
    return was;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    // A null pointer fails and leaves any earlier font settings in place.
    if (!lf) return FALSE;
    m_lf = *lf;
    m_created = true;
    return TRUE;
}
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    // A weight of 0 is taken as FW_NORMAL, so 0 can be passed for "default".
    lf.lfWeight = weight ? weight : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    lf.lfFaceName = face ? face : "";
    return CreateFontIndirect(&lf);
}
BOOL CFont::CreatePointFont(int pointSize, const char* face, CDC*) {
    LOGFONT lf;
    // 96 dots per inch, as the desktop the program was laid out for
    lf.lfHeight = -((pointSize * 96 + 360) / 720);
    lf.lfFaceName = face ? face : "";
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONT* lf) const {
    // Returns 0, leaving *lf untouched, for a null pointer or a font not created or already
    // deleted.
    if (!lf || !m_created) return 0;
    *lf = m_lf;
    return 1;
}
BOOL CFont::DeleteObject() {
    BOOL was = m_created;
    m_created = false;
    return was;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    // Each side must lie in 1..32767. On failure the bitmap keeps whatever surface it had; a null
    // dc means ratio 1.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return FALSE;
    m_surface = MakeSurfaceAt(width, height, dc ? dc->GetPixelRatio() : 1.0);
    return TRUE;
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return FALSE;
    // The given rows are read as tightly packed, width * 4 bytes each, and copied row by row into
    // the image's own scan lines, whose stride may differ. Without bits the pixels stay 0, which
    // is transparent black.
    if (bitsPerPixel == 32) {
        m_surface = MakeSurface(width, height, QImage::Format_ARGB32_Premultiplied, 0);
        if (bits) {
            for (int y = 0; y < height; ++y)
                memcpy(m_surface->image.scanLine(y),
                       static_cast<const char*>(bits) + size_t(y) * width * 4, size_t(width) * 4);
        }
    } else {
        m_surface = MakeSurface(width, height);
    }
    return TRUE;
}
namespace {
// The toolkit's image reader loads every image plugin it has (and their libraries) the first
// time it is asked, whatever the format: the start of the program would pay for that. The
// program's own pictures are PNGs and XPMs, read here without it, to the same pixels.

// 8-bit grey and colour PNGs, with or without alpha, through stb_image, in the image format
// the toolkit would give them. Palette PNGs stay with the toolkit (an index past the palette
// would read what the decoder's palette happens to hold), as do 16-bit ones.
bool DecodePng(QImage& image, const unsigned char* data, size_t size) {
    // IHDR follows the signature: bit depth at byte 24, colour type at 25
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0 || data[24] != 8) return false;
    // Accepted colour types are 0 grey, 2 RGB, 4 grey with alpha and 6 RGBA; bit 4 of the type
    // marks an alpha channel.
    const unsigned char colourType = data[25];
    if (colourType != 0 && colourType != 2 && colourType != 4 && colourType != 6) return false;
    bool alpha = (colourType & 4) != 0;
    // Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, so the next starts length + 12 bytes on: IHDR,
    // length 13, puts the next chunk at 33. The walk stops at IDAT, because a tRNS chunk has to
    // come before the image data.
    for (size_t at = 8; !alpha && at + 8 <= size;) {  // a transparency chunk gives alpha too
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                uint32_t(data[at + 2]) << 8 | data[at + 3];
        if (std::memcmp(data + at + 4, "tRNS", 4) == 0) alpha = true;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) break;
        at += size_t(length) + 12;
    }
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgba(
        stbi_load_from_memory(data, int(size), &w, &h, &channels, 4), stbi_image_free);
    if (!rgba || w <= 0 || h <= 0) return false;
    // Non-premultiplied ARGB32 when alpha was found, otherwise RGB32 with alpha forced to 255,
    // matching what the toolkit's reader would produce.
    QImage decoded(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (decoded.isNull()) return false;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = rgba.get() + size_t(y) * size_t(w) * 4;
        auto* row = reinterpret_cast<QRgb*>(decoded.scanLine(y));
        for (int x = 0; x < w; ++x, p += 4) row[x] = qRgba(p[0], p[1], p[2], alpha ? p[3] : 255);
    }
    // The output image is replaced only on success. On each false return it is untouched, so the
    // caller can fall back to the toolkit.
    image = std::move(decoded);
    return true;
}

// An XPM file: its quoted strings, in order, are the picture's lines.
bool DecodeXpm(QImage& image, const unsigned char* data, size_t size) {
    std::vector<std::string> lines;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    static constexpr char kClose[] = "*/";
    while (p < end) {
        if (*p == '/' && p + 1 < end && p[1] == '*') {  // a comment
            const char* close = std::search(p + 2, end, kClose, kClose + 2);
            p = close == end ? end : close + 2;
        } else if (*p == '"') {
            std::string line;
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < end) ++p;
                line += *p;
            }
            ++p;
            lines.push_back(std::move(line));
        } else {
            ++p;
        }
    }
    if (lines.empty()) return false;
    // The form QImage's XPM constructor takes: C strings in order, ending with a null. The strings
    // stay alive in lines while the image is built.
    std::vector<const char*> array;
    array.reserve(lines.size() + 1);
    for (const std::string& line : lines) array.push_back(line.c_str());
    array.push_back(nullptr);
    QImage decoded(array.data());
    if (decoded.isNull()) return false;
    image = std::move(decoded);
    return true;
}
}  // namespace

bool platform::LoadImageBytes(QImage& image, const unsigned char* data, size_t size) {
    // Null, empty, or anything too large for the int size loadFromData takes is refused.
    if (!data || !size || size > size_t(INT32_MAX)) return false;
    const char* format = nullptr;
    // Known signatures pick a reader. For PNG and XPM the own decoders are tried first; when they
    // decline (a palette PNG, say), the format is named so the toolkit loads only that reader.
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
        if (DecodePng(image, data, size)) return true;
        format = "PNG";
    } else if (size >= 9 && std::memcmp(data, "/* XPM */", 9) == 0) {
        if (DecodeXpm(image, data, size)) return true;
        format = "XPM";
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        format = "BMP";
    } else if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
        format = "GIF";
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        format = "JPEG";
    } else if (size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) &&
               data[3] == 0) {
        // Bytes 0, 0, 1, 0 start an icon and 0, 0, 2, 0 a cursor.
        format = data[2] == 1 ? "ICO" : "CUR";
    }
    // If the named reader fails, or no signature matched, the next line lets the toolkit detect
    // the format itself.
    if (format && image.loadFromData(data, int(size), format)) return true;
    return image.loadFromData(data, int(size));  // anything else: let Qt find the reader
}

namespace {
// Converts to non-premultiplied ARGB32, so both decoders are compared in one form, and appends
// rows top-down into width * height entries. The outputs are untouched for a null image.
bool Pixels(const QImage& decoded, int& width, int& height, std::vector<uint32_t>& pixels) {
    if (decoded.isNull()) return false;
    const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    width = argb.width();
    height = argb.height();
    pixels.clear();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        pixels.insert(pixels.end(), row, row + width);
    }
    return true;
}
}  // namespace

bool platform::image_testing::DecodeOwn(const std::vector<unsigned char>& bytes, int& width,
                                        int& height, std::vector<uint32_t>& pixels) {
    QImage decoded;
    // An XPM header picks the XPM reader; anything else goes to DecodePng, which declines bytes
    // lacking an IHDR chunk of bit depth 8.
    const bool own = bytes.size() >= 9 && std::memcmp(bytes.data(), "/* XPM */", 9) == 0
                         ? DecodeXpm(decoded, bytes.data(), bytes.size())
                         : DecodePng(decoded, bytes.data(), bytes.size());
    return own && Pixels(decoded, width, height, pixels);
}

bool platform::image_testing::DecodeToolkit(const std::vector<unsigned char>& bytes, int& width,
                                            int& height, std::vector<uint32_t>& pixels) {
    QImage decoded;
    // The size is checked before the int conversion, and no format is named, so the toolkit
    // detects it.
    return bytes.size() <= size_t(INT32_MAX) &&
           decoded.loadFromData(bytes.data(), int(bytes.size())) &&
           Pixels(decoded, width, height, pixels);
}

BOOL CBitmap::LoadFromBytes(const unsigned char* data, size_t size) {
    QImage img;
    // On failure the bitmap keeps its previous surface. Images with alpha become premultiplied
    // ARGB, and opaque ones become RGB32.
    if (!LoadImageBytes(img, data, size)) return FALSE;
    m_surface = std::make_shared<Surface>(img.convertToFormat(
        img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
    return TRUE;
}
BOOL CBitmap::RenderVectorPicture(const unsigned char* data, size_t size, double scale) {
    // The scale must lie in (0, 16]; the negated comparison also rejects NaN. fromRawData does not
    // copy, which holds here because data outlives the call.
    if (!data || !size || size > size_t(INT32_MAX) || !(scale > 0.0) || scale > 16.0) return FALSE;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "svg");
    // Reads only the drawing's own size, so the pixels can be rendered straight at the target
    // size: 24 x 16 at scale 1.5 becomes 36 x 24.
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty()) return FALSE;
    reader.setScaledSize(QSize(qRound(own.width() * scale), qRound(own.height() * scale)));
    QImage img;
    if (!reader.read(&img) || img.isNull()) return FALSE;
    m_surface = std::make_shared<Surface>(img.convertToFormat(
        img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
    return TRUE;
}
namespace {
// The decoded resource pictures (resources never change), shared by every bitmap loaded
// from them; a bitmap drawn on gets pixels of its own then (the image copies on write).
std::mutex g_resourcePicturesLock;
std::map<std::pair<std::string, UINT>, QImage> g_resourcePictures;
}  // namespace

// The cache is keyed by type and id, with a null type taken as empty. On a hit the Surface is
// built from the cached QImage, sharing its pixels until either side is written, as QImage does.
BOOL CBitmap::LoadResourcePicture(const char* type, UINT id) {
    const std::pair<std::string, UINT> key(type ? type : "", id);
    {
        std::lock_guard lock(g_resourcePicturesLock);
        auto it = g_resourcePictures.find(key);
        if (it != g_resourcePictures.end()) {
            m_surface = std::make_shared<Surface>(it->second);
            return TRUE;
        }
    }
    // decoded outside the lock: pictures may load on more than one thread at start-up
    QImage img;
    // On failure nothing is cached and the bitmap keeps its earlier surface.
    if (!LoadResourceImage(key.first, id, img)) return FALSE;
    m_surface = std::make_shared<Surface>(img.convertToFormat(
        img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
    std::lock_guard lock(g_resourcePicturesLock);
    // emplace keeps the first entry when another thread cached the same key while this one
    // decoded; both decoded the same resource.
    g_resourcePictures.emplace(key, m_surface->image);
    return TRUE;
}
BOOL CBitmap::LoadBitmap(UINT id) {
    return LoadResourcePicture("BITMAP", id);
}
// An unopenable file fails. The whole file is read into memory and decoded as bytes.
BOOL CBitmap::LoadFromFile(const std::string& path) {
    QFile f(ToQ(path));
    if (!f.open(QIODevice::ReadOnly)) return FALSE;
    QByteArray b = f.readAll();
    return LoadFromBytes(reinterpret_cast<const unsigned char*>(b.constData()), (size_t)b.size());
}
BOOL CBitmap::DeleteObject() {
    // Reports whether there was a bitmap, so a second delete returns FALSE.
    BOOL was = m_surface != nullptr;
    m_surface.reset();
    return was;
}
CSize CBitmap::GetSize() const {
    if (!m_surface) return CSize();
    const QSize s = m_surface->Size();
    return CSize(s.width(), s.height());
}
CSize CBitmap::GetBitmapDimension() const {
    return GetSize();
}
double CBitmap::GetPixelRatio() const {
    return m_surface ? m_surface->Ratio() : 1.0;
}
// Checked in logical coordinates first, then mapped to device pixels. The second check still
// rejects any point the mapping puts outside the image.
COLORREF CBitmap::GetPixel(int x, int y) const {
    if (!m_surface || !QRect(QPoint(0, 0), m_surface->Size()).contains(x, y)) return CLR_INVALID;
    const QPoint dev = m_surface->DevicePoint(QPoint(x, y));
    if (!m_surface->image.valid(dev)) return CLR_INVALID;
    return FromQRgb(m_surface->image.pixel(dev));
}
BOOL CBitmap::SavePng(const std::string& path) const {
    return m_surface && m_surface->image.save(ToQ(path), "PNG");
}

// ---- regions ----
static int RegionKind(const QRegion& r) {
    // Empty gives NULLREGION, a single rectangle SIMPLEREGION, and more than one COMPLEXREGION.
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
CRgn::CRgn() = default;
CRgn::~CRgn() = default;
// Copies the region data itself, so copies never share it; a null region stays null.
CRgn::CRgn(const CRgn& o) : m_data(o.m_data ? std::make_unique<RegionData>(*o.m_data) : nullptr) {}
CRgn& CRgn::operator=(const CRgn& o) {
    m_data = o.m_data ? std::make_unique<RegionData>(*o.m_data) : nullptr;
    return *this;
}
bool CRgn::IsNull() const {
    return !m_data;
}
BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    // Normalising makes swapped corners give the same region.
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_data = std::make_unique<RegionData>();
    m_data->region = QRegion(ToQRect(rc));
    return TRUE;
}
// With null rects or count of 0 or less the region is still created, empty, and TRUE is returned.
BOOL CRgn::CreateRectRgnFromRects(const RECT* rects, int count) {
    std::vector<QRect> list;
    for (int i = 0; rects && i < count; ++i) {
        CRect rc(rects[i]);
        rc.NormalizeRect();
        if (!rc.IsRectEmpty()) list.push_back(ToQRect(rc));
    }
    // Sorted by top, then left, so the rows come out in reading order for the merging and band
    // check below.
    std::sort(list.begin(), list.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    // Rows touching one below the other over the same columns are one rectangle.
    std::vector<QRect> rows;
    for (const QRect& r : list) {
        // Right and bottom are inclusive here, so bottom + 1 == top means the rectangles touch.
        // (0,0)-(9,4) then (0,5)-(9,9) merge into (0,0)-(9,9). The last rectangle only grows when
        // it does not share its top with the one before it, so a band of several rectangles is
        // never stretched.
        if (!rows.empty() && rows.back().left() == r.left() && rows.back().right() == r.right() &&
            rows.back().bottom() + 1 == r.top() &&
            (rows.size() < 2 || rows[rows.size() - 2].top() != rows.back().top()))
            rows.back().setBottom(r.bottom());
        else
            rows.push_back(r);
    }
    list.swap(rows);
    // The toolkit takes a list as a region as it stands where the list is one in its own
    // form: bands of equal tops and bottoms one below another with rows between them,
    // rectangles in a band apart and in order.
    bool banded = true;
    // Same top needs the same bottom and at least one free column between them. A new top needs at
    // least one free row below the previous band. Rows 0-4 and 6-9 pass; rows 0-4 and 5-9 of
    // different columns do not.
    for (size_t i = 1; i < list.size() && banded; ++i) {
        const QRect &a = list[i - 1], &b = list[i];
        banded = a.top() == b.top() ? a.bottom() == b.bottom() && b.left() > a.right() + 1
                                    : b.top() > a.bottom() + 1;
    }
    m_data = std::make_unique<RegionData>();
    if (banded) {
        // setRects takes the list as it stands, skipping per-rectangle unions; any other list
        // falls back to uniting one at a time.
        m_data->region.setRects(list.data(), int(list.size()));
    } else {
        for (const QRect& r : list) m_data->region += r;
    }
    return TRUE;
}
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_data = std::make_unique<RegionData>();
    // The ellipse inscribed in the normalised rectangle.
    m_data->region = QRegion(ToQRect(rc), QRegion::Ellipse);
    return TRUE;
}
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    QPainterPath path;
    // w and h are the corner ellipse's full width and height, halved into radii. The path is
    // flattened to a polygon for the region.
    path.addRoundedRect(QRectF(ToQRect(rc)), w / 2.0, h / 2.0);
    m_data = std::make_unique<RegionData>();
    m_data->region = QRegion(path.toFillPolygon().toPolygon());
    return TRUE;
}
BOOL CRgn::CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
    // A null array or fewer than two points fails and leaves the region as it was. WINDING selects
    // winding fill; any other value is odd-even.
    if (!pts || count < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(pts[i].x, pts[i].y);
    m_data = std::make_unique<RegionData>();
    m_data->region = QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return TRUE;
}
void CRgn::SetRectRgn(int l, int t, int r, int b) {
    CreateRectRgn(l, t, r, b);
}
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    // A missing first region gives ERROR and leaves this region unchanged. The copy into ra, and
    // computing res before assigning, let a or b be this very region.
    if (!a || !a->m_data) return ERROR;
    QRegion ra = a->m_data->region, res;
    if (mode == RGN_COPY) {
        res = ra;
    } else {
        if (!b || !b->m_data) return ERROR;
        const QRegion& rb = b->m_data->region;
        switch (mode) {
            case RGN_AND:
                res = ra.intersected(rb);
                break;
            case RGN_OR:
                res = ra.united(rb);
                break;
            case RGN_XOR:
                res = ra.xored(rb);
                break;
            case RGN_DIFF:
                res = ra.subtracted(rb);
                break;
            default:
                return ERROR;
        }
    }
    // A region never created gets its data here, so CombineRgn can be the first call on it.
    if (!m_data) m_data = std::make_unique<RegionData>();
    m_data->region = res;
    return RegionKind(res);
}
BOOL CRgn::PtInRegion(int x, int y) const {
    // A region not created contains no point.
    return m_data && m_data->region.contains(QPoint(x, y));
}
BOOL CRgn::RectInRegion(LPCRECT rc) const {
    return m_data && rc && m_data->region.intersects(ToQRect(*rc));
}
int CRgn::OffsetRgn(int dx, int dy) {
    if (!m_data) return ERROR;
    m_data->region.translate(dx, dy);
    return RegionKind(m_data->region);
}
int CRgn::GetRgnBox(LPRECT rc) const {
    if (!m_data || !rc) return ERROR;
    *rc = m_data->region.isEmpty() ? RECT{0, 0, 0, 0} : FromQRect(m_data->region.boundingRect());
    return RegionKind(m_data->region);
}
BOOL CRgn::EqualRgn(const CRgn* o) const {
    // Equal only when both regions exist and cover the same pixels; two regions never created are
    // not equal.
    return m_data && o && o->m_data && m_data->region == o->m_data->region;
}
BOOL CRgn::DeleteObject() {
    BOOL was = m_data != nullptr;
    m_data.reset();
    return was;
}
