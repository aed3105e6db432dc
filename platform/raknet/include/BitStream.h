// The reliable-UDP library's bit stream: a growing buffer of bits, packed most significant
// bit first, with a read offset of its own. Multi-byte values are written as the bytes the
// processor holds them in (little-endian). The first 256 bytes live inside the object; more
// move the content to the heap. A failed read moves nothing and leaves its target as it was.
#pragma once
#include <cstddef>
#include <cstdint>

namespace RakNet {

class BitStream {
 public:
  enum { kInlineBytes = 256 };
  // The most a stream holds; writes that would pass it are dropped.
  static constexpr uint32_t kMaxBits = 0x7FFFFFF8u;

  BitStream();
  // A copy of the bytes, or a view of them when copyData is false (the bytes must outlive
  // the stream or its next write, which takes a copy first).
  BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData);
  BitStream(const BitStream& other);
  BitStream& operator=(const BitStream& other);
  ~BitStream();

  // Bits used and read offset 0; the buffer stays.
  void Reset();
  // Releases an owned heap buffer and becomes a read-only view of (data, bits): nothing copied.
  void SetView(unsigned char* data, uint32_t bits);
  // A view takes its own copy of the bytes it shows; an owning stream is left as it is.
  void TakeOwnCopy();

  void WriteBits(const unsigned char* data, uint32_t bits);
  void Write(const char* data, unsigned int bytes) { WriteBits(reinterpret_cast<const unsigned char*>(data), bytes * 8u); }
  void Write(unsigned char v) { WriteBits(&v, 8); }
  void Write(char v) { WriteRaw(v); }
  void Write(uint16_t v) { WriteRaw(v); }
  void Write(int16_t v) { WriteRaw(v); }
  void Write(uint32_t v) { WriteRaw(v); }
  void Write(int32_t v) { WriteRaw(v); }
  void Write(float v) { WriteRaw(v); }

  bool ReadBits(unsigned char* out, uint32_t bits);
  bool Read(char* out, unsigned int bytes) { return ReadBits(reinterpret_cast<unsigned char*>(out), bytes * 8u); }
  bool Read(unsigned char& v) { return ReadRaw(v); }
  bool Read(char& v) { return ReadRaw(v); }
  bool Read(uint16_t& v) { return ReadRaw(v); }
  bool Read(int16_t& v) { return ReadRaw(v); }
  bool Read(uint32_t& v) { return ReadRaw(v); }
  bool Read(int32_t& v) { return ReadRaw(v); }
  bool Read(float& v) { return ReadRaw(v); }

  uint32_t GetNumberOfBitsUsed() const { return _bitsUsed; }
  uint32_t GetNumberOfBytesUsed() const { return (_bitsUsed + 7u) / 8u; }
  uint32_t GetNumberOfBitsAllocated() const { return _bitsAllocated; }
  uint32_t GetReadOffset() const { return _readOffset; }
  uint32_t GetNumberOfUnreadBits() const { return _readOffset < _bitsUsed ? _bitsUsed - _readOffset : 0; }
  // Clamped to the bits used.
  void SetReadOffset(uint32_t bits) { _readOffset = bits < _bitsUsed ? bits : _bitsUsed; }
  void IgnoreBits(uint32_t bits);
  unsigned char* GetData() const { return _data; }
  bool IsOwningData() const { return _owning; }
  bool IsInline() const { return _data == _inline; }

 private:
  template <class V>
  void WriteRaw(const V& v) {
    WriteBits(reinterpret_cast<const unsigned char*>(&v), sizeof(V) * 8u);
  }
  template <class V>
  bool ReadRaw(V& v) {
    V value;
    if (!ReadBits(reinterpret_cast<unsigned char*>(&value), sizeof(V) * 8u)) return false;
    v = value;
    return true;
  }
  // Room for bits more, in a buffer of our own; false past the limit or out of memory.
  bool Reserve(uint32_t more);
  void Release();
  void CopyFrom(const BitStream& other);

  uint32_t _bitsUsed = 0;
  uint32_t _bitsAllocated = kInlineBytes * 8u;
  uint32_t _readOffset = 0;
  unsigned char* _data;
  bool _owning = true;
  unsigned char _inline[kInlineBytes];
};

}  // namespace RakNet
