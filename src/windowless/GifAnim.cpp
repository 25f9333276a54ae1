/*
 * Turns image bytes into premultiplied ARGB frames with per-frame delays, and shows them in a
 * control that steps through the frames on a timer. DecodeAnimation hands non-GIF data to the JPEG
 * or skin decoder as one frame with no delays. It bounds a GIF by its header size and its counted
 * frames before stb_image decodes it. CGifAnimUI reads the image, builds one bitmap per frame in
 * LoadFrames and advances m_nFramePosition on each tick of kFrameTimerId. Frames load lazily, on
 * initialisation or first paint; a new bkimage drops them so the next paint reloads.
 */
#include "windowless/GifAnim.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <string>

#include "foundation/AtomicFile.h"
#include "windowless/JpegSkin.h"
#include "windowless/Render.h"
#include "windowless/SkinImage.h"

namespace WinlessUI {
namespace {

// All frames of one animation together: a hostile file may carry any number of them.
constexpr int64_t kMaxAnimationPixels = 64 * 1024 * 1024;

// Reads count RGBA pixels and packs A, R, G, B from the top byte down, each colour scaled by alpha
// and truncated: red 200 at alpha 128 gives 200*128/255 = 100.
void Premultiply(const unsigned char* src, size_t count, std::vector<DWORD>* out) {
    out->resize(count);
    for (size_t i = 0; i < count; ++i, src += 4) {
        DWORD a = src[3];
        (*out)[i] = (a << 24) | ((src[0] * a / 255) << 16) | ((src[1] * a / 255) << 8) | (src[2] * a / 255);
    }
}

// Image descriptors in the block structure; -1 when the structure runs past the data.
int CountGifFrames(const unsigned char* data, size_t size) {
    // Skips the 6-byte signature and the 7-byte screen descriptor. Byte 10 is that descriptor's
    // packed field, where bit 0x80 marks a global colour table of 3 << (n+1) bytes, 768 for n = 7.
    // pos may jump past size, so every read is preceded by a test against size.
    size_t pos = 13;
    if (size < pos) return -1;
    auto skipTable = [&](unsigned char flags) {
        if (flags & 0x80) pos += size_t(3) << ((flags & 7) + 1);
    };
    auto skipSubBlocks = [&]() {
        while (pos < size) {
            unsigned char n = data[pos++];
            if (n == 0) return true;
            pos += n;
        }
        return false;
    };
    skipTable(data[10]);
    int frames = 0;
    while (pos < size) {
        unsigned char block = data[pos++];
        if (block == 0x3B) return frames;
        if (block == 0x21) {
            if (++pos > size || !skipSubBlocks()) return -1;
        } else if (block == 0x2C) {
            // Nine descriptor bytes with the packed flags last, an optional local table, the LZW
            // code-size byte, then the data sub-blocks.
            if (pos + 9 > size) return -1;
            unsigned char flags = data[pos + 8];
            pos += 9;
            skipTable(flags);
            if (++pos > size || !skipSubBlocks()) return -1;
            ++frames;
        } else {
            // Data ending, or an unknown block byte, keeps the frames counted so far if there are
            // any.
            return frames > 0 ? frames : -1;
        }
    }
    return frames > 0 ? frames : -1;
}

}  // namespace

bool DecodeAnimation(const unsigned char* data, size_t size, DecodedFrames* out) {
    *out = DecodedFrames{};
    // stb_image takes the length as an int, hence the INT_MAX bound.
    if (data == nullptr || size < 6 || size > size_t(INT_MAX)) return false;
    if (memcmp(data, "GIF87a", 6) != 0 && memcmp(data, "GIF89a", 6) != 0) {
        // A still image: its one frame, and no delays, so it never plays.
        if (IsJpegSkinImage(data, size)) {
            std::vector<uint32_t> argb;
            if (!DecodeJpegSkinPixels(data, size, &out->width, &out->height, &argb)) return false;
            out->frames.emplace_back(argb.begin(), argb.end());
            return true;
        }
        SkinRgba rgba;
        if (!DecodeSkinRgba(data, size, &rgba)) return false;
        out->width = rgba.width;
        out->height = rgba.height;
        out->frames.emplace_back();
        Premultiply(rgba.pixels.get(), size_t(rgba.width) * rgba.height, &out->frames.back());
        return true;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return false;
    if (w <= 0 || h <= 0 || w > kMaxSkinImageSide || h > kMaxSkinImageSide || int64_t(w) * h > kMaxSkinImagePixels)
        return false;
    // The decoder keeps every frame in memory: count them from the blocks first.
    const int frames = CountGifFrames(data, size);
    // 1000x1000 with 70 frames is 70,000,000 pixels, over the limit of 67,108,864.
    if (frames <= 0 || int64_t(w) * h * frames > kMaxAnimationPixels) return false;
    int* delays = nullptr;
    int dw = 0, dh = 0, layers = 0;
    // With four components requested, the result holds layers frames of w*h*4 bytes end to end.
    unsigned char* pixels = stbi_load_gif_from_memory(data, int(size), &delays, &dw, &dh, &layers, &comp, 4);
    if (pixels == nullptr) {
        stbi_image_free(delays);
        return false;
    }
    // The full decode's size and layer count may differ from the header and the block count, so
    // they are checked again.
    bool ok = dw == w && dh == h && layers > 0 && int64_t(w) * h * layers <= kMaxAnimationPixels;
    if (ok) {
        out->width = w;
        out->height = h;
        const size_t frame = size_t(w) * h;
        for (int i = 0; i < layers; ++i) {
            out->frames.emplace_back();
            Premultiply(pixels + frame * 4 * i, frame, &out->frames.back());
            // A missing table or a negative delay becomes 0, which FrameDelay shows as 100 ms.
            out->delaysMs.push_back(delays ? std::max(0, delays[i]) : 0);
        }
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return ok;
}

// Stops the frame timer so the manager holds none for this control.
CGifAnimUI::~CGifAnimUI() {
    if (m_pManager) m_pManager->KillControlTimer(this, kFrameTimerId);
}

void* CGifAnimUI::GetInterface(const char* name) {
    if (strcmp(name, "GifAnim") == 0) return this;
    return CControlUI::GetInterface(name);
}

// Out-of-range frames and delays of zero or less fall back to 100 ms.
UINT CGifAnimUI::FrameDelay(UINT frame) const {
    if (frame >= m_delays.size() || m_delays[frame] <= 0) return 100;
    return UINT(m_delays[frame]);
}

void CGifAnimUI::Release() {
    m_frames.clear();
    m_delays.clear();
    m_nFramePosition = 0;
}

void CGifAnimUI::SetBkImage(const char* name) {
    if (name == nullptr || m_sBkImage == name) return;
    m_sBkImage = name;
    StopAnimation();
    Release();
    Invalidate();
}

void CGifAnimUI::SetAttribute(const char* name, const char* value) {
    if (strcmp(name, "bkimage") == 0) SetBkImage(value);
    else if (strcmp(name, "autoplay") == 0) SetAutoPlay(ParseBool(value));
    else if (strcmp(name, "autosize") == 0) SetAutoSize(ParseBool(value));
    else CControlUI::SetAttribute(name, value);
}

bool CGifAnimUI::ReadImageBytes(std::string* out) const {
    if (m_sBkImage.IsEmpty()) return false;
    // A resource is tried first; an empty one falls through to the file on disk.
    if (CUIPaintManager::ReadResourceFile(m_sBkImage, nullptr, out) && !out->empty()) return true;
    // A picture on disk is read as every file of the home is: a pipe, a socket or a device
    // of its name is never waited for, and a passing error is tried again.
    return ::ReadWholeFile(m_sBkImage.GetData(), *out) && !out->empty();
}

bool CGifAnimUI::LoadFrames() {
    std::string bytes;
    if (!ReadImageBytes(&bytes)) return false;
    DecodedFrames decoded;
    if (!DecodeAnimation(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &decoded)) return false;
    // Earlier frames are dropped only once the new data has decoded.
    Release();
    for (auto& pixels : decoded.frames)
        m_frames.push_back(CRenderEngine::CreateArgbBitmap(decoded.width, decoded.height, pixels.data()));
    m_delays = std::move(decoded.delaysMs);
    m_nWidth = decoded.width;
    m_nHeight = decoded.height;
    if (m_bIsAutoSize) {
        SetFixedWidth(m_nWidth);
        SetFixedHeight(m_nHeight);
    }
    if (m_bIsAutoPlay) StartAnimation();
    return true;
}

void CGifAnimUI::OnInitialise() {
    if (m_frames.empty()) LoadFrames();
}

void CGifAnimUI::StartAnimation() {
    // A still image (no delays) is shown as it is and never plays.
    if (m_bIsPlaying || m_frames.empty() || m_delays.empty() || m_pManager == nullptr) return;
    // m_bIsPlaying is set only if the timer was set, and the first interval is the current frame's
    // delay.
    if (m_pManager->SetControlTimer(this, kFrameTimerId, FrameDelay(m_nFramePosition))) m_bIsPlaying = true;
}

void CGifAnimUI::StopAnimation() {
    if (!m_bIsPlaying) return;
    if (m_pManager) m_pManager->KillControlTimer(this, kFrameTimerId);
    m_nFramePosition = 0;
    Invalidate();
    m_bIsPlaying = false;
}

void CGifAnimUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    if (visible) StartAnimation();
    else StopAnimation();
}

void CGifAnimUI::HandleEvent(UIEvent& event) {
    if (event.Type != UIEVENT_TIMER || event.wParam != kFrameTimerId || m_frames.empty()) return;
    // The timer is re-set on each tick, so every interval is the delay of the frame now shown.
    // With delays 50 and 200, frame 0 stays 50 ms and frame 1 stays 200 ms before wrapping to
    // frame 0.
    if (m_pManager) m_pManager->KillControlTimer(this, kFrameTimerId);
    Invalidate();
    m_nFramePosition = (m_nFramePosition + 1) % m_frames.size();
    if (m_pManager) m_pManager->SetControlTimer(this, kFrameTimerId, FrameDelay(m_nFramePosition));
}

void CGifAnimUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
    // A first paint, or one after SetBkImage, loads the frames.
    if (m_frames.empty()) LoadFrames();
    if (dc == nullptr || m_frames.empty()) return;
    // The modulo keeps the position within the frames held.
    CBitmap* frame = m_frames[m_nFramePosition % m_frames.size()].get();
    if (frame == nullptr) return;
    CRenderEngine::DrawImage(dc, frame, m_rcItem, m_rcPaint, RECT{0, 0, m_nWidth, m_nHeight}, RECT{0, 0, 0, 0}, true);
}

}  // namespace WinlessUI
