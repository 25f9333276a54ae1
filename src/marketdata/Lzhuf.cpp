/*
 * Decodes LZHUF blocks through CCompress into a vector or a CBuffer. A shared helper checks the
 * input and keeps the decoder alive while its output is copied. The size header is read on its
 * own, without decoding.
 */
#include "marketdata/Lzhuf.h"

#include <climits>
#include <memory>

#include "foundation/Buffer.h"
#include "foundation/Compress.h"

namespace {
// The decoder after a successful decode, or null.
std::unique_ptr<CCompress> Decode(const uint8_t* data, size_t length) {
    // Under four bytes there is no size header. Longer inputs would not fit CCompress's int32
    // length.
    if (!data || length < 4 || length > size_t(INT32_MAX)) return nullptr;
    auto decoder = std::make_unique<CCompress>(data, int32_t(length));
    if (decoder->Decode() != 1 || !decoder->GetOutput() || decoder->GetOutputLength() < 0)
        return nullptr;
    return decoder;
}
}  // namespace

bool DecodeLzhuf(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    out.clear();
    const auto decoder = Decode(data, length);
    if (!decoder) return false;
    out.assign(decoder->GetOutput(), decoder->GetOutput() + decoder->GetOutputLength());
    return true;
}

bool DecodeLzhuf(const uint8_t* data, size_t length, CBuffer& out) {
    const auto decoder = Decode(data, length);
    if (!decoder) return false;
    out.Write(decoder->GetOutput(), uint32_t(decoder->GetOutputLength()));
    return true;
}

uint32_t LzhufDecodedSize(const uint8_t* data, size_t length) {
    if (!data || length < 4) return 0;
    // The header is little-endian: the bytes 00 10 00 00 announce 4096 decoded bytes.
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
           uint32_t(data[3]) << 24;
}
