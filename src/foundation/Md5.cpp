/*
 * Computes MD5 digests of byte data in pieces. Md5Init sets the four state words and zeroes the
 * bit count. Md5Update adds to that count, gathers bytes in ctx.buffer until a 64-byte block is
 * full, and runs Transform on each full block. Md5Final pads, appends the count and writes the
 * state as the digest. Calls must come in that order: Md5Init, Md5Update any number of times, then
 * Md5Final once; Md5Hex does all three for one string and returns lowercase hex.
 */
#include "foundation/Md5.h"

#include <cstring>

namespace {

// One constant per step, added in step i of Transform.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotate amount for each of the 64 steps; each quarter repeats its own four amounts.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The n values come only from kShift (4 to 23), so neither shift is by 32 or 0.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t m[16];
    // The block is read as 16 little-endian words: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each quarter of the steps has its own mixing function and its own order of message
        // words: step 17 takes word (5*17+1)%16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Only b gets a new value; the other three registers pass along one place, so every word
        // is rewritten once in four steps.
        uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding rather than assigning chains this block's result into the next one.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Init(Md5Context& ctx) {
    ctx.count[0] = ctx.count[1] = 0;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xEFCDAB89;
    ctx.state[2] = 0x98BADCFE;
    ctx.state[3] = 0x10325476;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void Md5Update(Md5Context& ctx, const void* data, size_t length) {
    const auto* input = static_cast<const unsigned char*>(data);
    // count holds the total length in bits, so bits/8 mod 64 is the number of bytes waiting in the
    // buffer: after 100 bytes, 800 >> 3 = 100, and 100 & 63 = 36.
    size_t index = (ctx.count[0] >> 3) & 0x3F;
    // Summed in 64 bits so a carry out of count[0] reaches count[1].
    uint64_t bits = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + (uint64_t(length) << 3);
    ctx.count[0] = static_cast<uint32_t>(bits);
    ctx.count[1] = static_cast<uint32_t>(bits >> 32);

    size_t partLen = 64 - index;
    size_t i = 0;
    // Example: index 36, length 100. partLen 28 completes the buffered block, the loop transforms
    // input bytes 28..91 directly, and the last 8 bytes go to the buffer at index 0.
    if (length >= partLen) {
        std::memcpy(ctx.buffer + index, input, partLen);
        Transform(ctx.state, ctx.buffer);
        for (i = partLen; i + 63 < length; i += 64) Transform(ctx.state, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(ctx.buffer + index, input + i, length - i);
}

void Md5Final(Md5Context& ctx, unsigned char digest[16]) {
    // The count is taken before padding, because padding through Md5Update adds to it.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(ctx.count[0] >> (8 * i));
        bits[i + 4] = static_cast<unsigned char>(ctx.count[1] >> (8 * i));
    }
    static const unsigned char padding[64] = {0x80};
    size_t index = (ctx.count[0] >> 3) & 0x3F;
    // Pads up to 56 bytes into a block, leaving room for the 8-byte count: index 10 gets 46 bytes,
    // index 56 gets 64 (a whole extra block).
    size_t padLen = index < 56 ? 56 - index : 120 - index;
    Md5Update(ctx, padding, padLen);
    Md5Update(ctx, bits, 8);
    // Each state word is written low byte first.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[i * 4 + k] = static_cast<unsigned char>(ctx.state[i] >> (8 * k));
}

std::string Md5HexDigest(const unsigned char digest[16]) {
    static const char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = hex[digest[i] >> 4];
        out[i * 2 + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

std::string Md5Hex(std::string_view data) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data.data(), data.size());
    unsigned char digest[16];
    Md5Final(ctx, digest);
    return Md5HexDigest(digest);
}
