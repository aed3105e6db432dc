/*
 * Loads an image file into a new single-level A8R8G8B8 texture. The whole file is read into
 * memory, and ReadOwnFormat sees it first: its three-way result decides whether the load fails,
 * goes on with its pixels, or hands the bytes to stb_image. Both decoders leave tightly packed R,
 * G, B, A bytes, so one loop at the end can reorder the channels and follow the texture's pitch.
 * The output pointer is cleared early and set after the copy, so a failed load leaves it null.
 */
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "d3d9software.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"
#include "win32/errors.h"

#include <stb_image.h>

namespace {

// Checked before any size is multiplied out: 16384 x 16384 x 4 is 2^30 bytes, and both sides fit
// an int.
constexpr uint32_t kMaxSide = 16384;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The formats stb does not read: uncompressed 32-bit DDS and PFM, as R, G, B, A bytes.
// 1 read, 0 not one of them, -1 one of them but malformed.
int ReadOwnFormat(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgba) {
  if (file.size() >= 4 && std::memcmp(file.data(), "DDS ", 4) == 0) {
    // 128 is the 4-byte tag plus the 124-byte header. The length test has to come first, as the
    // header reads below reach byte 107.
    if (file.size() < 128 || Le32(&file[4]) != 124 || Le32(&file[76]) != 32) return -1;
    const uint32_t h = Le32(&file[12]), w = Le32(&file[16]);
    const uint32_t flags = Le32(&file[80]), bits = Le32(&file[88]);
    if ((flags & 0x40u) == 0 || bits != 32 || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return -1;
    // Bytes after the first image, such as smaller mip levels, are allowed and ignored.
    if (file.size() - 128 < static_cast<size_t>(w) * h * 4) return -1;
    // In output order R, G, B, A. Without the alpha flag the mask becomes 0, which the loop below
    // turns into opaque.
    const uint32_t masks[4] = {Le32(&file[92]), Le32(&file[96]), Le32(&file[100]),
                               (flags & 0x1u) ? Le32(&file[104]) : 0u};
    rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      const uint32_t texel = Le32(&file[128 + i * 4]);
      for (int c = 0; c < 4; ++c) {
        uint32_t m = masks[c];
        if (m == 0) {
          rgba[i * 4 + c] = c == 3 ? 255 : 0;
          continue;
        }
        int shift = 0;
        while (((m >> shift) & 1u) == 0) ++shift;
        // In 64 bits: a channel mask may be wider than 24 bits.
        const uint64_t max = m >> shift;
        // Scales the channel to 0..255, rounding to nearest. A 10-bit channel has max 1023, so 512
        // gives (512 * 255 + 511) / 1023 = 128.
        rgba[i * 4 + c] = static_cast<uint8_t>((((texel & m) >> shift) * uint64_t{255} + max / 2) / max);
      }
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 1;
  }
  if (file.size() >= 3 && file[0] == 'P' && (file[1] == 'F' || file[1] == 'f') && file[2] == '\n') {
    const int channels = file[1] == 'F' ? 3 : 1;
    // Three header lines: the tag, "W H", the scale (negative: little-endian floats).
    size_t at = 3;
    std::string lines[2];
    for (std::string& line : lines) {
      while (at < file.size() && file[at] != '\n' && line.size() < 64) line += static_cast<char>(file[at++]);
      // A header line longer than 64 characters stops short of its newline and is refused here.
      if (at >= file.size() || file[at] != '\n') return -1;
      ++at;
    }
    unsigned w = 0, h = 0;
    double scale = 0;
    char extra = 0;
    // The trailing %c catches anything left after the numbers: it would raise the count and fail
    // the test. The space before it lets a carriage return pass.
    if (std::sscanf(lines[0].c_str(), "%u %u %c", &w, &h, &extra) != 2 ||
        std::sscanf(lines[1].c_str(), "%lf %c", &scale, &extra) != 1)
      return -1;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || scale == 0 || std::isnan(scale)) return -1;
    const size_t count = static_cast<size_t>(w) * h * channels;
    if (file.size() - at < count * 4) return -1;
    // Only the sign of the scale is used; its size does not change the pixels.
    const bool little = scale < 0;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        // Rows run from the bottom up.
        const size_t src = at + ((h - 1 - y) * w + x) * channels * 4;
        uint8_t* out = &rgba[(y * w + x) * 4];
        for (int c = 0; c < 3; ++c) {
          // A one-channel file repeats its single value in R, G and B.
          const uint8_t* p = &file[src + (channels == 3 ? c : 0) * 4];
          uint8_t b[4] = {p[0], p[1], p[2], p[3]};
          if (!little) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
          float f;
          std::memcpy(&f, b, 4);
          // Not-a-number turns black and the rest is clamped, so the rounding below stays within a
          // byte: 0.5 gives 127.5, stored as 128.
          const float v = std::isnan(f) ? 0.0f : std::fmin(std::fmax(f, 0.0f), 1.0f);
          out[c] = static_cast<uint8_t>(std::lround(v * 255.0f));
        }
        out[3] = 255;
      }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 1;
  }
  return 0;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* path, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !path) return D3DERR_INVALIDCALL;
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  d3d9::SoftwareDevice::Creation creation(d3d9::SoftwareDevice::From(device));
  if (FAILED(creation.Result())) return creation.Result();

  int width = 0, height = 0, channels = 0;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which ReadOwnFormat answers with 0.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> own;
  // Must precede the stb call, which takes the length as an int.
  if (file.size() > static_cast<size_t>(INT32_MAX)) return D3DXERR_INVALIDDATA;
  const int ownFormat = ReadOwnFormat(file, width, height, own);
  if (ownFormat < 0) return D3DXERR_INVALIDDATA;
  // Stays null when ReadOwnFormat supplied the pixels. Otherwise stb is asked for four channels
  // whatever the file holds, so the copy loop can step by 4.
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      ownFormat ? nullptr
                : stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4),
      stbi_image_free);
  if (!ownFormat && (!rgba || width <= 0 || height <= 0)) return D3DXERR_INVALIDDATA;

  IDirect3DTexture9* created = nullptr;
  HRESULT hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT locked{};
  hr = created->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  // Decoded bytes are R, G, B, A; an A8R8G8B8 texel is the little-endian word ARGB.
  const uint8_t* source = ownFormat ? own.data() : rgba.get();
  for (int y = 0; y < height; ++y) {
    // Rows are placed by the pitch, which may exceed width * 4, while the source has no padding.
    auto* row = reinterpret_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * static_cast<size_t>(locked.Pitch);
    for (int x = 0; x < width; ++x, source += 4) {
      row[x * 4 + 0] = source[2];
      row[x * 4 + 1] = source[1];
      row[x * 4 + 2] = source[0];
      row[x * 4 + 3] = source[3];
    }
  }
  // The reference that CreateTexture returned passes to the caller, who must release it.
  created->UnlockRect(0);
  *texture = created;
  return D3D_OK;
}
