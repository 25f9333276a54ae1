// Skin image decoding on arbitrary bytes: an image is refused or gives pixels within the
// limits, every one written, never a read outside the input. JPEG goes to the platform's
// decoder (JpegSkin.h), which is held to the same limits; the image library never sees it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/App.h"
#include "windowless/JpegSkin.h"
#include "windowless/SkinImage.h"

using namespace WinlessUI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (IsJpegSkinImage(data, size)) {
        // The platform's decoder draws with the platform (offscreen under the tests).
        static const bool platform = [] {
            static int argc = 1;
            static char name[] = "fuzz_image";
            static char* argv[] = {name, nullptr};
            platform::Initialize(argc, argv);
            return true;
        }();
        (void)platform;
        int w = 0, h = 0;
        std::vector<uint32_t> argb;
        if (DecodeJpegSkinPixels(data, size, &w, &h, &argb) &&
            (w <= 0 || h <= 0 || w > kMaxSkinImageSide || h > kMaxSkinImageSide ||
             argb.size() != size_t(w) * size_t(h)))
            std::abort();
        for (uint32_t v : argb)
            if (v >> 24 != 0xFF) std::abort();  // a JPEG is opaque
    }
    SkinRgba rgba;
    if (!DecodeSkinRgba(data, size, &rgba)) return 0;
    if (rgba.width <= 0 || rgba.height <= 0 || rgba.width > kMaxSkinImageSide || rgba.height > kMaxSkinImageSide ||
        int64_t(rgba.width) * rgba.height > kMaxSkinImagePixels || !rgba.pixels)
        std::abort();
    std::vector<uint32_t> out(size_t(rgba.width) * rgba.height, 0x12345678u);
    bool alpha = PremultiplySkinPixels(rgba, 0xFFFF00FFu, out.data());
    bool seen = false;
    for (uint32_t v : out) {
        uint32_t a = v >> 24;
        // premultiplied: no colour exceeds its alpha
        if (((v >> 16) & 0xFF) > a || ((v >> 8) & 0xFF) > a || (v & 0xFF) > a) std::abort();
        if (a != 255) seen = true;
    }
    if (seen && !alpha) std::abort();
    return 0;
}
