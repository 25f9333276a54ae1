#pragma once
// JPEG skin images are decoded by the platform layer's decoder, not by stb_image: its
// baseline JPEG decoder misbehaves on damaged entropy-coded data (it shifts past its bit
// buffer), which no check of the segments ahead of it can rule out.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace WinlessUI {

// True when the bytes start as a JPEG file does.
bool IsJpegSkinImage(const unsigned char* data, size_t size);

// The picture as opaque premultiplied ARGB values, rows from the top. False for damaged
// data, or an image beyond the skin limits (kMaxSkinImageSide, kMaxSkinImagePixels).
bool DecodeJpegSkinPixels(const unsigned char* data, size_t size, int* width, int* height,
                          std::vector<uint32_t>* argb);

}  // namespace WinlessUI
