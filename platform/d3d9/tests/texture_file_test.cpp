// Picture files as textures: decoded texels, the result codes of missing and broken files,
// and the creation counted in the fail switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "d3d9software.h"
#include "d3dx9.h"
#include "win32/errors.h"

#include <stb_image_write.h>

using channelstest::ScratchPath;

namespace {

// Each test writes small picture files into the scratch folder, some through stb_image_write and
// some from bytes built by hand, loads them with D3DXCreateTextureFromFileA and compares the
// locked texels, the result code or the device's pending failure. The fixture gives every test its
// own 64 x 64 software device, made before the body runs and released after it, so a loaded
// texture is released in the body first. Dds and Pfm return whole files in memory and default to a
// valid picture, so a case names only what differs; WriteBytes puts them on disk for the loader.
struct TextureFile : ::testing::Test {
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::Create(64, 64);
  ~TextureFile() override { device->Release(); }
};

}  // namespace

TEST_F(TextureFile, EveryFormatDecodesToTheSameTexels) {
  // Two texels: opaque red, half-transparent blue.
  const unsigned char rgba[] = {255, 0, 0, 255, 0, 0, 255, 128};
  // The same two colours without alpha, for the writers that are given three components.
  const unsigned char rgb[] = {255, 0, 0, 0, 0, 255};
  struct Case {
    std::string name;
    bool written;
    // Expected second texel as 0xAARRGGBB: blue with alpha 128 gives 0x800000FF, and a file
    // without alpha gives the opaque 0xFF0000FF. Zero marks the lossy case, which is compared
    // loosely.
    uint32_t second;
  };
  // The files are written while this array is initialised; the loop checks each result later,
  // under a trace that names the format.
  const Case cases[] = {
      {"a.png", stbi_write_png(ScratchPath("a.png").c_str(), 2, 1, 4, rgba, 8) != 0, 0x800000FFu},
      {"a.tga", stbi_write_tga(ScratchPath("a.tga").c_str(), 2, 1, 4, rgba) != 0, 0x800000FFu},
      {"a.bmp", stbi_write_bmp(ScratchPath("a.bmp").c_str(), 2, 1, 3, rgb) != 0, 0xFF0000FFu},
      {"a.jpg", stbi_write_jpg(ScratchPath("a.jpg").c_str(), 2, 1, 3, rgb, 100) != 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.written);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath(c.name).c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // With a single row both texels are adjacent, so Pitch is not needed here.
    const uint32_t* texels = static_cast<const uint32_t*>(locked.pBits);
    if (c.second != 0) {
      EXPECT_EQ(texels[0], 0xFFFF0000u);
      EXPECT_EQ(texels[1], c.second);
    } else {  // lossy: the colours come back close
      // Only the strong channel of each texel is tested: red in bits 16 to 23, blue in the low
      // byte.
      EXPECT_GT((texels[0] >> 16) & 0xFF, 200u);
      EXPECT_GT(texels[1] & 0xFF, 200u);
    }
    texture->UnlockRect(0);
    texture->Release();
  }
}

TEST_F(TextureFile, MissingAndBrokenFilesHaveTheirOwnCodes) {
  // Starts as a non-null junk value, so the null check after the call shows that a failed load
  // clears the pointer.
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("none.png").c_str(), &texture),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, channelstest::ScratchFolder().c_str(), &texture),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));  // a folder is no file
  // The PNG signature is intact but no valid chunk follows it. The temporary stream closes at the
  // end of the statement, so the bytes are on disk before the load.
  std::ofstream(ScratchPath("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("broken.png").c_str(), &texture), D3DXERR_INVALIDDATA);
  // Opening for output and closing at once leaves a file of zero bytes.
  std::ofstream(ScratchPath("empty.bmp"), std::ios::binary);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("empty.bmp").c_str(), &texture), D3DXERR_INVALIDDATA);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, nullptr, &texture), D3DERR_INVALIDCALL);
  // The expected code is the one for a bad call, not for a missing file, although this test
  // creates no x.png.
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, "x.png", &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, "x.png", nullptr), D3DERR_INVALIDCALL);
}

TEST_F(TextureFile, CountsAsOneCreationInTheFailSwitch) {
  const unsigned char rgba[] = {1, 2, 3, 4};
  ASSERT_NE(stbi_write_png(ScratchPath("one.png").c_str(), 1, 1, 4, rgba, 4), 0);
  IDirect3DTexture9* texture = nullptr;
  // The 1 lets one creation through before the failure. The first load uses it up and leaves the
  // failure pending; the second load takes the failure and clears it. A load that counted as two
  // creations would already fail the first time.
  device->FailCreation(E_OUTOFMEMORY, 1);
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("one.png").c_str(), &texture), D3D_OK);
  texture->Release();
  EXPECT_TRUE(device->CreationFailurePending());
  // The pointer still holds the released texture here, so the null check below depends on this
  // call clearing it.
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath("one.png").c_str(), &texture), E_OUTOFMEMORY);
  EXPECT_EQ(texture, nullptr);
  EXPECT_FALSE(device->CreationFailurePending());
}

namespace {

// Binary mode keeps 0x0A bytes from being expanded on Windows. The stream closes on return, so the
// file can be loaded straight away.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stores the lowest byte first whatever the host's byte order: 124 becomes 7C 00 00 00. The vector
// must already hold at + 4 bytes, since nothing here grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An uncompressed DDS of 2 x 1 texels; by default 32-bit A8R8G8B8 with alpha.
std::vector<uint8_t> Dds(uint32_t bits = 32, uint32_t flags = 0x41,  // RGB with alpha
                         std::array<uint32_t, 4> masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u},
                         std::array<uint32_t, 2> texels = {0xFFFF0000u, 0x800000FFu}) {
  // 4 bytes of magic and 124 of header, then two texels of 4 bytes. Fields not set below stay
  // zero.
  std::vector<uint8_t> b(128 + 8, 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  // Height comes before width: 1 row at offset 12, 2 columns at offset 16.
  Put32(b, 12, 1);
  Put32(b, 16, 2);
  // The pixel format block starts here with its own size; its flags, bit count and masks follow.
  Put32(b, 76, 32);
  Put32(b, 80, flags);
  Put32(b, 88, bits);
  // Red, green, blue and alpha masks land at offsets 92, 96, 100 and 104.
  for (int i = 0; i < 4; ++i) Put32(b, 92 + 4 * i, masks[i]);
  // Two full dwords are stored whatever bits says, so Dds(24) differs from the default only in its
  // header.
  Put32(b, 128, texels[0]);
  Put32(b, 132, texels[1]);
  return b;
}

// A PFM of 2 x 2: rows from the bottom, floats little-endian unless the scale is positive.
// By default colour: bottom row blue, green; top row red, white-ish clamped.
std::vector<uint8_t> Pfm(const char* header = "PF\n2 2\n-1.0\n",
                         std::vector<float> values = {0, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, -1}, bool bigEndian = false) {
  // The terminating zero is left out, because the floats must begin right after the header's last
  // newline.
  std::vector<uint8_t> b(header, header + std::strlen(header));
  for (float v : values) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    if (bigEndian) std::reverse(bytes, bytes + 4);
    b.insert(b.end(), bytes, bytes + 4);
  }
  return b;
}

}  // namespace

TEST_F(TextureFile, DdsAndPfmOfOurOwnReaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    unsigned width, height;
    // Expected texels as 0xAARRGGBB, row by row from the top.
    std::vector<uint32_t> texels;
  };
  // PFM rows swap places on loading: the grey file stores 0, 0.5 and then 1, 0.2, so 1 and 0.2 are
  // expected first. 0.2 * 255 is 51, or 0x33, and 0.5 rounds up to 0x80. In the colour file (2, 2,
  // -1) clamps to (1, 1, 0) and reads 0xFFFFFF00. In abgr.dds the blue mask picks 0xFF out of
  // 0x80FF0000, which gives 0x800000FF.
  const Case cases[] = {
      {"a.dds", Dds(), 2, 1, {0xFFFF0000u, 0x800000FFu}},
      // Channels where their masks put them; no alpha flag: opaque, whatever the texel holds.
      {"abgr.dds", Dds(32, 0x41, {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u}, {0x80FF0000u, 0x0000FF00u}), 2, 1,
       {0x800000FFu, 0x0000FF00u}},
      {"x8r8g8b8.dds", Dds(32, 0x40, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}, {0x00FF0000u, 0x12000080u}),
       2, 1, {0xFFFF0000u, 0xFF000080u}},
      // A channel as wide as the texel.
      {"wide.dds", Dds(32, 0x40, {0xFFFFFFFFu, 0, 0, 0}, {0xFFFFFFFFu, 0x80000000u}), 2, 1, {0xFFFF0000u, 0xFF800000u}},
      {"a.pfm", Pfm(), 2, 2, {0xFFFF0000u, 0xFFFFFF00u, 0xFF0000FFu, 0xFF00FF00u}},
      {"big.pfm", Pfm("PF\n2 2\n1.0\n", {0, 0, 1, 0, 1, 0, 1, 0, 0, 2, 2, -1}, true), 2, 2,
       {0xFFFF0000u, 0xFFFFFF00u, 0xFF0000FFu, 0xFF00FF00u}},
      {"grey.pfm", Pfm("Pf\n2 2\n-1.0\n", {0, 0.5f, 1, 0.2f}), 2, 2, {0xFFFFFFFFu, 0xFF333333u, 0xFF000000u, 0xFF808080u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(ScratchPath(c.name), c.file);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, ScratchPath(c.name).c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (unsigned y = 0; y < c.height; ++y)
      for (unsigned x = 0; x < c.width; ++x) {
        // Rows lie Pitch bytes apart, which may be more than width * 4.
        const auto* row = reinterpret_cast<const uint8_t*>(locked.pBits) + y * static_cast<unsigned>(locked.Pitch);
        uint32_t texel;
        std::memcpy(&texel, row + x * 4, 4);
        EXPECT_EQ(texel, c.texels[y * c.width + x]) << x << ", " << y;
      }
    texture->UnlockRect(0);
    texture->Release();
  }
  // Malformed: truncated data, a 24-bit DDS, a PFM without its scale line.
  std::vector<uint8_t> shortDds = Dds();
  // Of 136 bytes 130 remain: the whole header and 2 of the 8 texel bytes.
  shortDds.resize(130);
  std::vector<uint8_t> shortPfm = Pfm();
  // The last float loses one byte.
  shortPfm.pop_back();
  const std::vector<std::vector<uint8_t>> bad = {shortDds, Dds(24), shortPfm, Pfm("PF\n2 2\n")};
  for (size_t i = 0; i < bad.size(); ++i) {
    // The first two entries of bad are DDS and the others PFM; reordering the list means changing
    // this test too.
    const std::string path = ScratchPath("bad" + std::to_string(i) + (i < 2 ? ".dds" : ".pfm"));
    WriteBytes(path, bad[i]);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), D3DXERR_INVALIDDATA) << i;
    EXPECT_EQ(texture, nullptr);
  }
}
