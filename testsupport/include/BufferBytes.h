// The bytes of a Direct3D vertex or index buffer, read through a lock, and the 4-byte fields
// in them. The includer brings the Direct3D headers.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "d3d9.h"

namespace channelstest {

template <class Buffer>
std::vector<uint8_t> Contents(Buffer* buffer) {
  std::conditional_t<std::is_same<Buffer, IDirect3DVertexBuffer9>::value, D3DVERTEXBUFFER_DESC, D3DINDEXBUFFER_DESC>
      desc;
  void* data = nullptr;
  if (!buffer || FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + desc.Size);
  buffer->Unlock();
  return bytes;
}

inline float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float f;
  std::memcpy(&f, bytes.data() + offset, 4);
  return f;
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

}  // namespace channelstest
