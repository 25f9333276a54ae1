#include "windowless/JpegSkin.h"

#include "platform/Gdi.h"
#include "windowless/SkinImage.h"

namespace WinlessUI {

bool IsJpegSkinImage(const unsigned char* data, size_t size) {
    return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool DecodeJpegSkinPixels(const unsigned char* data, size_t size, int* width, int* height,
                          std::vector<uint32_t>* argb) {
    if (!IsJpegSkinImage(data, size)) return false;
    // The decoder refuses pictures whose pixels would take more than its allocation limit
    // before decoding them, so a header declaring any size costs nothing.
    CBitmap decoded;
    if (!decoded.LoadFromBytes(data, size)) return false;
    const CSize sz = decoded.GetSize();
    if (sz.cx <= 0 || sz.cy <= 0 || sz.cx > kMaxSkinImageSide || sz.cy > kMaxSkinImageSide ||
        int64_t(sz.cx) * sz.cy > kMaxSkinImagePixels)
        return false;
    CBitmap dib;
    void* bits = nullptr;
    if (!dib.CreateDIBSection(sz.cx, sz.cy, &bits) || bits == nullptr) return false;
    CDC from, to;
    from.CreateCompatibleDC(nullptr);
    to.CreateCompatibleDC(nullptr);
    CBitmap* oldFrom = from.SelectObject(&decoded);
    CBitmap* oldTo = to.SelectObject(&dib);
    to.BitBlt(0, 0, sz.cx, sz.cy, &from, 0, 0, SRCCOPY);
    from.SelectObject(oldFrom);
    to.SelectObject(oldTo);
    const auto* px = static_cast<const uint32_t*>(bits);
    argb->assign(px, px + size_t(sz.cx) * size_t(sz.cy));
    for (uint32_t& v : *argb) v |= 0xFF000000u;  // JPEG has no transparency
    *width = sz.cx;
    *height = sz.cy;
    return true;
}

}  // namespace WinlessUI
