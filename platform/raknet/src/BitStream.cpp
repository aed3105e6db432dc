/*
 * Keeps its bits in one of three places: the inline array, a heap block or a borrowed view. _data
 * points at the current one and _owning tells a view apart. Writes go through WriteBits, which
 * calls Reserve first, so a view becomes an owned buffer before a byte changes. Reads move only
 * the read offset.
 */
#include "BitStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace RakNet {

BitStream::BitStream() : _data(_inline) { std::memset(_inline, 0, sizeof(_inline)); }

BitStream::BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData) : BitStream() {
  if (!data || lengthInBytes == 0) return;
  // Widened to 64 bits so a huge length cannot wrap past the limit check; a refused length leaves
  // the stream empty.
  const uint64_t bits = uint64_t(lengthInBytes) * 8u;
  if (bits > kMaxBits) return;
  if (copyData)
    WriteBits(data, static_cast<uint32_t>(bits));
  else
    SetView(data, static_cast<uint32_t>(bits));
}

BitStream::BitStream(const BitStream& other) : BitStream() { CopyFrom(other); }

BitStream& BitStream::operator=(const BitStream& other) {
  if (this != &other) {
    Release();
    CopyFrom(other);
  }
  return *this;
}

BitStream::~BitStream() { Release(); }

// The copy owns its bytes, whatever the original shows.
void BitStream::CopyFrom(const BitStream& other) {
  // Zeroed first, so a failed Reserve leaves an empty stream.
  _bitsUsed = 0;
  _readOffset = 0;
  if (Reserve(other._bitsUsed)) {
    if (other._bitsUsed) std::memcpy(_data, other._data, other.GetNumberOfBytesUsed());
    _bitsUsed = other._bitsUsed;
    _readOffset = other._readOffset;
  }
}

// Bits used and read offset stay, because Reserve swaps buffers through here and keeps its
// content.
void BitStream::Release() {
  if (_owning && _data != _inline) std::free(_data);
  _data = _inline;
  _owning = true;
  _bitsAllocated = kInlineBytes * 8u;
}

void BitStream::Reset() {
  _bitsUsed = 0;
  _readOffset = 0;
}

void BitStream::SetView(unsigned char* data, uint32_t bits) {
  Release();
  _data = data;
  _owning = false;
  _bitsUsed = _bitsAllocated = bits;
  _readOffset = 0;
}

void BitStream::TakeOwnCopy() {
  if (_owning) return;
  unsigned char* view = _data;
  const uint32_t used = _bitsUsed, offset = _readOffset;
  _data = _inline;
  _owning = true;
  _bitsAllocated = kInlineBytes * 8u;
  _bitsUsed = _readOffset = 0;
  // Out of memory leaves the stream empty and no longer a view.
  if (!Reserve(used)) return;
  if (used) std::memcpy(_data, view, (used + 7u) / 8u);
  _bitsUsed = used;
  _readOffset = offset;
}

bool BitStream::Reserve(uint32_t more) {
  // Subtracting from the limit avoids the overflow that adding first could cause.
  if (more > kMaxBits - _bitsUsed) return false;
  const uint32_t needed = _bitsUsed + more;
  if (_owning && needed <= _bitsAllocated) return true;
  const size_t neededBytes = (size_t(needed) + 7u) / 8u;
  if (!_owning && neededBytes <= kInlineBytes) {
    // A view that is written to takes its bytes into the inline buffer.
    if (_bitsUsed) std::memmove(_inline, _data, GetNumberOfBytesUsed());
    _data = _inline;
    _owning = true;
    _bitsAllocated = kInlineBytes * 8u;
    return true;
  }
  // Doubles until the bytes fit: 2048 bits used plus 32 more need 260 bytes, so 256 grows to 512.
  size_t bytes = size_t(_bitsAllocated) / 8u;
  if (bytes < kInlineBytes) bytes = kInlineBytes;
  while (bytes < neededBytes) bytes *= 2;
  if (bytes * 8u > kMaxBits) bytes = kMaxBits / 8u;
  unsigned char* grown = static_cast<unsigned char*>(std::malloc(bytes));
  if (!grown) return false;
  std::memset(grown, 0, bytes);
  if (_bitsUsed) std::memcpy(grown, _data, GetNumberOfBytesUsed());
  // Only after the copy, since this frees the old block.
  Release();
  _data = grown;
  _bitsAllocated = static_cast<uint32_t>(bytes * 8u);
  return true;
}

void BitStream::WriteBits(const unsigned char* data, uint32_t bits) {
  if (!data || bits == 0 || !Reserve(bits)) return;
  if ((_bitsUsed & 7u) == 0 && (bits & 7u) == 0) {
    std::memcpy(_data + _bitsUsed / 8u, data, bits / 8u);
    _bitsUsed += bits;
    return;
  }
  for (uint32_t i = 0; i < bits; ++i) {
    const bool bit = (data[i / 8u] >> (7u - (i & 7u))) & 1u;
    unsigned char& target = _data[_bitsUsed / 8u];
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (_bitsUsed & 7u));
    // Zero bits are written too, since Reset leaves old bits in the buffer. With 3 bits used, the
    // mask is 0x10.
    target = bit ? static_cast<unsigned char>(target | mask) : static_cast<unsigned char>(target & ~mask);
    ++_bitsUsed;
  }
}

bool BitStream::ReadBits(unsigned char* out, uint32_t bits) {
  if (!out || bits == 0 || bits > GetNumberOfUnreadBits()) return false;
  if ((_readOffset & 7u) == 0 && (bits & 7u) == 0) {
    std::memcpy(out, _data + _readOffset / 8u, bits / 8u);
    _readOffset += bits;
    return true;
  }
  // Cleared because the loop only sets ones; reading the bits 101 gives 0xA0.
  std::memset(out, 0, (bits + 7u) / 8u);
  for (uint32_t i = 0; i < bits; ++i) {
    const bool bit = (_data[(_readOffset + i) / 8u] >> (7u - ((_readOffset + i) & 7u))) & 1u;
    if (bit) out[i / 8u] = static_cast<unsigned char>(out[i / 8u] | (0x80u >> (i & 7u)));
  }
  _readOffset += bits;
  return true;
}

void BitStream::IgnoreBits(uint32_t bits) {
  const uint32_t left = GetNumberOfUnreadBits();
  _readOffset += bits < left ? bits : left;
}

}  // namespace RakNet
