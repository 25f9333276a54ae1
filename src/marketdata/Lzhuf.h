#pragma once
// LZHUF decoding of the compressed blocks this module receives (code table, ex-rights
// table, minute history): u32 decoded size, then the bit stream. False when the stream
// is malformed or does not produce the size it announces.

#include <cstddef>
#include <cstdint>
#include <vector>

class CBuffer;

bool DecodeLzhuf(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
// The same, appended to a byte buffer (a large table is not copied once more).
bool DecodeLzhuf(const uint8_t* data, size_t length, CBuffer& out);
// The decoded size a stream announces (its first four bytes), 0 for fewer bytes: a reader
// can refuse a table larger than any before decoding a byte of it.
uint32_t LzhufDecodedSize(const uint8_t* data, size_t length);
