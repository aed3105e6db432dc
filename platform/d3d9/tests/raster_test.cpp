// The software device's pixels: clearing, reading back, the picture file and the rasteriser.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "ScratchFolder.h"
#include "d3d9software.h"
#include "d3dx9.h"

#include <stb/stb_image.h>

using d3d9::SoftwareDevice;

namespace {

// Holds a small device of 64 x 48 with its pixel buffers switched on. TearDown expects the final
// release to reach zero, so a test must give back the buffers, textures and meshes it made.
class PixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = SoftwareDevice::Create(64, 48);
    device->EnablePixels(true);
    // A fatal failure in SetUp keeps the test body from running, so no test reads buffers that
    // were never switched on.
    ASSERT_TRUE(device->PixelsEnabled());
  }
  void TearDown() override { EXPECT_EQ(device->Release(), 0u); }

  SoftwareDevice* device = nullptr;
};

// The vertex structs are handed to the device as raw memory with their size as the stride, so
// members must stand in the order Direct3D fixes for the format: position, point size, normal,
// diffuse, texture coordinates. This one is 16 bytes and goes with kColourFvf.
struct ColourVertex {
  float x, y, z;
  DWORD colour;
};
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// 28 bytes, with the normal between position and colour. The lighting test also draws it with a
// format that leaves the colour out, relying on the stride to step over it.
struct LitVertex {
  float x, y, z, nx, ny, nz;
  DWORD colour;
};

struct TexturedVertex {
  float x, y, z;
  DWORD colour;
  float u, v;
};

// The point size comes before the colour, as D3DFVF_PSIZE requires; swapped, the colour's bits
// would be read as a size.
struct SizedVertex {
  float x, y, z, size;
  DWORD colour;
};

// Shifts of 24, 16, 8 and 0 pick alpha, red, green and blue: 0xBF80007F with shift 24 gives 191.
// The result is signed so that differences and tolerances work on it.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFFu); }

// The device 64 x 48 with identity transforms: a position's x and y are where it lands, from
// (-1, 1) at the top left to (1, -1) at the bottom right, and its z is its depth.
class RasterTest : public PixelsTest {
 protected:
  // The base class creates the device, so it goes first. Lighting is on by default in Direct3D 9
  // and these vertices mostly have no normal; switched off, the vertex colour reaches the pixel
  // unchanged.
  void SetUp() override {
    PixelsTest::SetUp();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  }

  // The stride comes from the vertex type and the layout from fvf, so the two must describe the
  // same struct. The format stays set on the device after the call.
  template <class Vertex>
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<Vertex>& vertices, DWORD fvf) {
    device->SetFVF(fvf);
    return device->DrawPrimitiveUP(type, count, vertices.data(), sizeof(Vertex));
  }

  // A rectangle as a triangle strip, wound clockwise on the screen.
  static std::vector<ColourVertex> Quad(float x0, float y0, float x1, float y1, float z, DWORD colour) {
    // The order is top left, top right, bottom left, bottom right, with y1 the upper edge because
    // y grows upward before the viewport turns it over. A strip flips the winding of every second
    // triangle, so both halves count as clockwise and survive the default cull.
    return {{x0, y1, z, colour}, {x1, y1, z, colour}, {x0, y0, z, colour}, {x1, y0, z, colour}};
  }

  // Counts exact matches, alpha included, so a pixel that is off by one in a channel is not
  // counted.
  size_t Count(uint32_t colour) const {
    return size_t(std::count(device->BackBuffer().begin(), device->BackBuffer().end(), colour));
  }
  size_t CountNot(uint32_t colour) const { return device->BackBuffer().size() - Count(colour); }
  // Rows are stored one after another from the top: Depth(8, 24) reads element 24 x 64 + 8 = 1544.
  float Depth(UINT x, UINT y) const { return device->DepthBuffer()[size_t(y) * device->Width() + x]; }

  // The angle is the vertical one, and the aspect ratio is that of the 64 x 48 buffer, so a sphere
  // stays round. This replaces the identity projection for the rest of the test.
  void Perspective(float fovDegrees, float zn, float zf) {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DXToRadian(fovDegrees), 64.0f / 48.0f, zn, zf);
    device->SetTransform(D3DTS_PROJECTION, &projection);
  }

  // A 2 x 2 texture of these texels, row by row, set on stage 0; the caller releases it.
  IDirect3DTexture9* StageTexture(const uint32_t (&texels)[4]) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    // The expectation above doesn't stop the test, so a texture that is null or can't be locked is
    // returned as it is, without being set. Callers check for null before they go on.
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, 0))) return texture;
    // One copy of all 16 bytes puts row 1 right behind row 0, which fits a pitch of 8 bytes, two
    // texels of 4. Padding has to be added after this.
    std::memcpy(locked.pBits, texels, sizeof(texels));
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    return texture;
  }
  // The whole screen, texture coordinates 0 to uvScale across it.
  static std::vector<TexturedVertex> TexturedScreen(DWORD diffuse, float uvScale) {
    // Strip order as in Quad. v grows downward, so texel row 0 is at the top of the screen; with a
    // uvScale of 2 the coordinates pass 1 in the middle and the texture repeats.
    return {{-1, 1, 0.5f, diffuse, 0, 0},
            {1, 1, 0.5f, diffuse, uvScale, 0},
            {-1, -1, 0.5f, diffuse, 0, uvScale},
            {1, -1, 0.5f, diffuse, uvScale, uvScale}};
  }
  static constexpr DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

  // Opaque blue. The expected values in the blending test are worked out from this colour, so
  // changing it changes them.
  static constexpr uint32_t kClear = 0xFF0000FFu;
};

// Allows a difference of one step in each channel, since a product such as 255 x 128 / 255 may be
// rounded either way. Comparing channel by channel keeps a carry from one into the next from
// looking like a large error.
void ExpectColourNear(uint32_t actual, uint32_t expected, const std::string& what) {
  for (int shift : {24, 16, 8, 0})
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), 1)
        << what << ": 0x" << std::hex << actual << " against 0x" << expected;
}

}  // namespace

TEST_F(PixelsTest, ClearFillsTheBuffersItIsAskedToWithinTheViewport) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 0.25f, 0), D3D_OK);
  EXPECT_EQ(device->Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(device->Pixel(63, 47), 0xFF102030u);
  // The last element belongs to pixel (63, 47), so the clear reached the far corner of the depth
  // buffer too.
  EXPECT_EQ(device->DepthBuffer()[64 * 48 - 1], 0.25f);

  // Colour only keeps the depth; depth only keeps the colour.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  EXPECT_EQ(device->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.25f);
  device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000u, 0.5f, 0);
  EXPECT_EQ(device->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.5f);

  // Rectangles, cut to the viewport.
  D3DVIEWPORT9 vp = {8, 8, 32, 16, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  // The viewport covers x 8 to 39 and y 8 to 23. The first rectangle shrinks to pixels 8 and 9
  // both ways, the second to x 30 to 39 and y 20 to 23; right and bottom edges are exclusive. The
  // pixels checked below lie on either side of those limits.
  RECT rects[] = {{0, 0, 10, 10}, {30, 20, 100, 100}};
  device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  EXPECT_EQ(device->Pixel(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(8, 8), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(9, 9), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(10, 9), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(39, 23), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(40, 23), 0xFFFFFFFFu);
  EXPECT_EQ(device->Pixel(39, 24), 0xFFFFFFFFu);

  // Refused calls leave the buffers alone.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
  // A count of one with no rectangle is refused, just as a depth above 1 is. The old depth of 0.5
  // and the earlier colour must still be there afterwards.
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DepthBuffer()[5 * 64 + 5], 0.5f);
  EXPECT_EQ(device->Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(PixelsTest, PixelsOffOrOutOfRangeReadZero) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
  // Column 64 and row 48 are the first ones outside. The buffer was filled with a non-zero grey,
  // so a zero can't have come from a neighbouring pixel.
  EXPECT_EQ(device->Pixel(64, 0), 0u);
  EXPECT_EQ(device->Pixel(0, 48), 0u);
  EXPECT_EQ(device->Width(), 64u);
  EXPECT_EQ(device->Height(), 48u);

  device->EnablePixels(false);
  EXPECT_FALSE(device->PixelsEnabled());
  EXPECT_TRUE(device->BackBuffer().empty());
  EXPECT_TRUE(device->DepthBuffer().empty());
  EXPECT_EQ(device->Pixel(0, 0), 0u);
  // With pixels off a clear still succeeds, so code that draws needn't know about the setting.
  // Writing a picture does fail, since there is nothing to write.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_FALSE(device->WriteBackBufferPng(channelstest::ScratchPath("never_written.png")));

  // A reset to a new size keeps pixels on at that size.
  device->EnablePixels(true);
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 20;
  params.BackBufferHeight = 10;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_TRUE(device->PixelsEnabled());
  // 20 x 10 = 200 elements in both buffers, so the reset resized them together.
  EXPECT_EQ(device->BackBuffer().size(), 200u);
  EXPECT_EQ(device->DepthBuffer().size(), 200u);
}

TEST_F(PixelsTest, ThePictureReadBackEqualsTheBuffer) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
  RECT corner = {0, 0, 3, 2};
  // Red, green and blue all differ here, so channels swapped in the file would show up. The alpha
  // of 0x80 tests that the file drops it while the buffer keeps it.
  device->Clear(1, &corner, D3DCLEAR_TARGET, 0x80FF8001u, 1.0f, 0);
  std::string path = channelstest::ScratchPath("back.png");
  ASSERT_TRUE(device->WriteBackBufferPng(path));

  int w = 0, h = 0, channels = 0;
  // The last argument asks for three bytes a pixel, whatever the file holds; channels reports what
  // was stored in the file itself.
  unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_EQ(channels, 3);  // stored opaque, as shown
  size_t mismatches = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint32_t argb = device->BackBuffer()[i];
    uint32_t read = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    // Alpha is masked off because the file has none. Mismatches are counted and checked once, so a
    // broken writer gives one failure instead of up to 3072.
    if (read != (argb & 0x00FFFFFFu)) ++mismatches;
  }
  stbi_image_free(rgb);
  EXPECT_EQ(mismatches, 0u);
  // Pixel (2, 1) is the last one inside the 3 x 2 corner. Its alpha is unchanged, so writing the
  // picture didn't alter the buffer.
  EXPECT_EQ(device->Pixel(2, 1), 0x80FF8001u);

  // The folder doesn't exist, so the file can't be opened and the failure has to come back as
  // false.
  EXPECT_FALSE(device->WriteBackBufferPng(channelstest::ScratchPath("no-such-folder/back.png")));
}

TEST_F(RasterTest, LinesArePixelWideInTheirColourAndCutToTheViewport) {
  // Across: pixel centres 16 to 48 on row 24, both ends drawn.
  ASSERT_EQ(Draw(D3DPT_LINELIST, 1, std::vector<ColourVertex>{{-0.5f, 0, 0.5f, 0xFFFF0000u}, {0.5f, 0, 0.5f, 0xFFFF0000u}},
                 kColourFvf),
            D3D_OK);
  // x = -0.5 lands on (-0.5 + 1) / 2 x 64 = 16 and x = 0.5 on 48. With both ends drawn that makes
  // 33 pixels, one more than a filled shape of the same width covers.
  EXPECT_EQ(Count(0xFFFF0000u), 33u);
  for (UINT x = 16; x <= 48; ++x) EXPECT_EQ(device->Pixel(x, 24), 0xFFFF0000u) << x;
  EXPECT_EQ(device->Pixel(15, 24), kClear);
  EXPECT_EQ(device->Pixel(30, 23), kClear);
  EXPECT_EQ(device->Pixel(30, 25), kClear);
  EXPECT_EQ(Depth(30, 24), 0.5f);

  // A strip down from (32, 12) to (32, 36), then up a diagonal to (40, 28): one pixel a row
  // and segment, the shared end once.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  const DWORD green = 0xFF00FF00u;
  Draw(D3DPT_LINESTRIP, 2,
       std::vector<ColourVertex>{{0, 0.5f, 0, green}, {0, -0.5f, 0, green}, {0.25f, -1.0f / 6.0f, 0, green}},
       kColourFvf);
  for (UINT y = 12; y <= 36; ++y) EXPECT_EQ(device->Pixel(32, y), green) << y;
  // The second segment ends at x = 1.25 / 2 x 64 = 40 and y = (1 + 1/6) / 2 x 48 = 28, so it moves
  // one column right for each row up.
  for (UINT y = 28; y <= 36; ++y) EXPECT_EQ(device->Pixel(32 + (36 - y), y), green) << y;
  for (UINT y = 0; y < 48; ++y) {
    size_t inRow = 0;
    for (UINT x = 0; x < 64; ++x) inRow += device->Pixel(x, y) == green;
    // Rows 12 to 27 meet just the first segment and rows 28 to 35 meet both. Row 36 is the joint,
    // where the two share one pixel.
    size_t expected = y < 12 || y > 36 ? 0 : y < 28 || y == 36 ? 1 : 2;
    EXPECT_EQ(inRow, expected) << y;
  }

  // Far beyond the viewport on both sides: the whole row, and nothing else.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  // The ends lie some 32 million pixels to either side. The cut must keep the line on row 24 and
  // leave exactly the 64 pixels of the buffer.
  Draw(D3DPT_LINELIST, 1, std::vector<ColourVertex>{{-1e6f, 0, 0, green}, {1e6f, 0, 0, green}}, kColourFvf);
  EXPECT_EQ(Count(green), 64u);

  // Colours run from one end to the other.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  Draw(D3DPT_LINELIST, 1, std::vector<ColourVertex>{{-1, 0, 0, 0xFF000000u}, {1, 0, 0, 0xFFFFFFFFu}}, kColourFvf);
  // Column 32 is half way along, where red is 0.5 x 255, about 128.
  EXPECT_NEAR(Channel(device->Pixel(32, 24), 16), 128, 2);
  EXPECT_LT(Channel(device->Pixel(4, 24), 16), Channel(device->Pixel(60, 24), 16));
}

TEST_F(RasterTest, EveryWayOfDrawingAQuadCoversItsPixelsExactlyOnce) {
  // Added up over black: a pixel drawn twice on the shared edge would show twice the red.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // With both factors at one, source and target are added. Red 0x40 drawn once over black stays
  // 0x40 and drawn twice becomes 0x80, while alpha stops at 0xFF, so one pass leaves exactly the
  // source colour.
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  const DWORD red = 0xFF400000u;
  std::vector<ColourVertex> strip = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, red);  // TL, TR, BL, BR
  // A fan goes round the outline from its first corner: top left, top right, bottom right, bottom
  // left. That is why the strip's last two vertices change places.
  std::vector<ColourVertex> fan = {strip[0], strip[1], strip[3], strip[2]};
  // The second triangle is 2, 1, 3 and not 1, 2, 3, because a list doesn't flip winding as a strip
  // does and the default cull would drop the half.
  std::vector<uint16_t> list16 = {0, 1, 2, 2, 1, 3};
  std::vector<uint32_t> list32(list16.begin(), list16.end());

  IDirect3DVertexBuffer9* vb = nullptr;
  // Room for five vertices: the quad goes into slots 1 to 4, and slot 0 is not part of it. A draw
  // that ignored its base vertex, stream offset or start vertex would begin at slot 0 and miss the
  // expected shape.
  ASSERT_EQ(device->CreateVertexBuffer(UINT(sizeof(ColourVertex) * 5), 0, kColourFvf, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  void* data = nullptr;
  vb->Lock(0, 0, &data, 0);
  std::memcpy(static_cast<uint8_t*>(data) + sizeof(ColourVertex), strip.data(), sizeof(ColourVertex) * 4);
  vb->Unlock();
  // Makes an index buffer and fills it whole. The caller owns the reference that comes back and
  // releases it at the end of the test.
  auto indexBuffer = [&](const void* indices, UINT bytes, D3DFORMAT format) {
    IDirect3DIndexBuffer9* ib = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(bytes, 0, format, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* to = nullptr;
    ib->Lock(0, 0, &to, 0);
    std::memcpy(to, indices, bytes);
    ib->Unlock();
    return ib;
  };
  // Six indices take 12 bytes at 16 bits and 24 bytes at 32; size and format have to be changed
  // together.
  IDirect3DIndexBuffer9* ib16 = indexBuffer(list16.data(), 12, D3DFMT_INDEX16);
  IDirect3DIndexBuffer9* ib32 = indexBuffer(list32.data(), 24, D3DFMT_INDEX32);

  // The draws capture the vertices and buffers by reference, so they have to run before the
  // buffers are released below. In Direct3D 9 a draw from user memory unbinds stream 0, so each
  // case that reads a stream binds it again.
  struct Case {
    const char* name;
    std::function<HRESULT()> draw;
  } cases[] = {
      {"strip", [&] { return Draw(D3DPT_TRIANGLESTRIP, 2, strip, kColourFvf); }},
      {"fan", [&] { return Draw(D3DPT_TRIANGLEFAN, 2, fan, kColourFvf); }},
      {"list, user indices",
       [&] {
         return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, list16.data(), D3DFMT_INDEX16,
                                               strip.data(), sizeof(ColourVertex));
       }},
      {"list, 16-bit buffer, base vertex 1",
       [&] {
         // The stream starts at slot 0 and the base vertex of 1 is added to every index, so index
         // 0 reads slot 1.
         device->SetStreamSource(0, vb, 0, sizeof(ColourVertex));
         device->SetIndices(ib16);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2);
       }},
      {"list, 32-bit buffer, stream offset",
       [&] {
         // Here the stream itself starts 16 bytes in, at slot 1, and the base vertex stays 0. Both
         // ways must reach the same four vertices.
         device->SetStreamSource(0, vb, sizeof(ColourVertex), sizeof(ColourVertex));
         device->SetIndices(ib32);
         return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
       }},
      {"strip from a stream",
       [&] {
         device->SetStreamSource(0, vb, 0, sizeof(ColourVertex));
         return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2);
       }},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetFVF(kColourFvf);
    ASSERT_EQ(c.draw(), D3D_OK) << c.name;
    // Pixel centres 16..47 across and 12..35 down: the right and bottom edges are left out.
    EXPECT_EQ(Count(red), 32u * 24u) << c.name;
    // The count of exact reds can't tell a missing pixel from one drawn twice. Together with this
    // count of everything that isn't black, it rules out pixels of any other colour.
    EXPECT_EQ(CountNot(0xFF000000u), 32u * 24u) << c.name;
    EXPECT_EQ(device->Pixel(16, 12), red) << c.name;
    EXPECT_EQ(device->Pixel(47, 35), red) << c.name;
    EXPECT_EQ(device->Pixel(48, 35), 0xFF000000u) << c.name;
    EXPECT_EQ(device->Pixel(47, 36), 0xFF000000u) << c.name;
  }
  // The last cases left the buffers bound, so the device lets go of them before the test gives up
  // its own references.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  ib32->Release();
  ib16->Release();
  vb->Release();
}

TEST_F(RasterTest, CullModeDropsFacesByTheirWindingOnTheScreen) {
  const DWORD colour = 0xFFFFFF00u;
  std::vector<ColourVertex> clockwise = {{-1, 1, 0, colour}, {1, 1, 0, colour}, {-1, -1, 0, colour}};
  // Swapping the last two corners reverses the winding and keeps the same outline, so a difference
  // between the two draws comes from the cull mode alone.
  std::vector<ColourVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    // The mode names the winding that is dropped, not the one that is kept: D3DCULL_CCW, the
    // default, draws the clockwise face.
    DWORD cull;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    for (bool cw : {true, false}) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
      Draw(D3DPT_TRIANGLELIST, 1, cw ? clockwise : counter, kColourFvf);
      EXPECT_EQ(device->Pixel(10, 10) == colour, cw ? c.clockwiseDrawn : c.counterDrawn)
          << "cull " << c.cull << (cw ? " clockwise" : " counter-clockwise");
    }
  }
  // A face seen edge on covers nothing.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  // The three points lie on one line, so the area is zero. Culling is off here, so it can't be the
  // reason that nothing appears.
  Draw(D3DPT_TRIANGLELIST, 1, std::vector<ColourVertex>{{-1, 0, 0, colour}, {0, 0, 0, colour}, {1, 0, 0, colour}},
       kColourFvf);
  EXPECT_EQ(CountNot(kClear), 0u);
}

TEST_F(RasterTest, ASphereUnderTheDefaultCullIsALitFilledDisc) {
  ID3DXMesh* sphere = nullptr;
  ASSERT_EQ(D3DXCreateSphere(device, 1.0f, 32, 16, &sphere, nullptr), D3D_OK);
  D3DXMATRIX view;
  D3DXVECTOR3 eye(0, 0, -3), at(0, 0, 0), up(0, 1, 0);
  device->SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH(&view, &eye, &at, &up));
  Perspective(45.0f, 0.1f, 100.0f);
  // SetUp switched lighting off; the mesh carries normals and no colour, so its shading has to
  // come from the light and the white material.
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 white{};
  white.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&white);

  // Seen from 3 away under 45 degrees, a unit sphere's outline has a radius of 20.5 pixels.
  const double radius = std::tan(std::asin(1.0 / 3.0)) / std::tan(D3DXToRadian(22.5)) * 24.0;
  ASSERT_EQ(sphere->DrawSubset(0), D3D_OK);
  size_t holes = 0, outside = 0;
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 64; ++x) {
      double d = std::hypot(double(x) - 32.0, double(y) - 24.0);
      // The margin is wider inside than outside because the flat faces of the mesh cut corners off
      // the true circle, so its outline can fall a little short but not stick out.
      if (d < radius - 1.5 && device->Pixel(x, y) == kClear) ++holes;
      if (d > radius + 1.0 && device->Pixel(x, y) != kClear) ++outside;
    }
  EXPECT_EQ(holes, 0u);
  EXPECT_EQ(outside, 0u);
  // The near side faces the light from the camera; the rim turns away from it.
  EXPECT_GE(Channel(device->Pixel(32, 24), 16), 250);
  // This reads column 32 + 20 - 1 = 51, inside the rim by the margin used above, where the surface
  // leans well away from the camera.
  EXPECT_LT(Channel(device->Pixel(32 + UINT(radius) - 1, 24), 16), 200);

  // Culling the other way shows the inside of the far half, turned away from the light.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  ASSERT_EQ(sphere->DrawSubset(0), D3D_OK);
  // The far half's normals point away from the camera, so no diffuse light is left. Alpha still
  // comes from the material's 1, which makes the result opaque black and tells it from the clear
  // colour.
  EXPECT_EQ(device->Pixel(32, 24), 0xFF000000u);
  sphere->Release();
}

TEST_F(RasterTest, AlphaBlendingOverTheClearColour) {
  const DWORD halfRed = 0x80FF0000u;  // alpha 128
  // Alpha 128 is a weight of 0.502. In the second case red is 255 x 0.502 = 0x80, blue 255 x 0.498
  // = 0x7F and alpha 128 x 0.502 + 255 x 0.498 = 191 = 0xBF. The last case swaps the weights, and
  // with ONE and ONE the sums stop at 0xFF.
  struct Case {
    bool enabled;
    DWORD src, dest;
    uint32_t expected;
  } cases[] = {
      {false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, halfRed},
      {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xBF80007Fu},
      {true, D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFF00FFu},
      {true, D3DBLEND_ZERO, D3DBLEND_ONE, kClear},
      {true, D3DBLEND_ONE, D3DBLEND_ZERO, halfRed},
      {true, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 0xC07F0080u},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // Render states persist between draws, so all three are set for every case and none depends on
    // the one before it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.enabled);
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    // No texture: the stage passes the vertex colour and alpha on whatever its operation.
    Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-1, -1, 1, 1, 0.5f, halfRed), kColourFvf);
    std::string what = "blend " + std::to_string(c.enabled) + " " + std::to_string(c.src) + "/" +
                       std::to_string(c.dest);
    ExpectColourNear(device->Pixel(32, 24), c.expected, what);
    // The whole screen must hold the one colour. A diagonal blended twice, or a pixel left out,
    // would break the count.
    EXPECT_EQ(Count(device->Pixel(32, 24)), 64u * 48u) << what;
  }
}

TEST_F(RasterTest, DepthTestAndWriteFollowTheirStates) {
  const DWORD red = 0xFFFF0000u, green = 0xFF00FF00u;
  // Red's depth runs from 0 on the left edge to 1 on the right; green stands at 0.5.
  std::vector<ColourVertex> ramp = {{-1, 1, 0, red}, {1, 1, 1, red}, {-1, -1, 0, red}, {1, -1, 1, red}};
  // Red's depth is 0.125 at column 8 and 0.875 at column 56. With less-equal, green at 0.5 fails
  // on the left and passes on the right; greater turns that round. When red writes no depth, green
  // meets the cleared 1.0 and passes on both sides.
  struct Case {
    const char* name;
    DWORD zenable, zwrite, zfunc;  // for green
    bool redWrites;
    uint32_t left, right;
  } cases[] = {
      {"less-equal", TRUE, TRUE, D3DCMP_LESSEQUAL, true, red, green},
      {"greater", TRUE, TRUE, D3DCMP_GREATER, true, green, red},
      {"never", TRUE, TRUE, D3DCMP_NEVER, true, red, red},
      {"red leaves no depth", TRUE, TRUE, D3DCMP_LESSEQUAL, false, green, green},
      {"no depth test", FALSE, TRUE, D3DCMP_NEVER, true, green, green},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // Red is drawn under the same test in every case, because the previous case left green's
    // states behind. Its depth write is the one thing that varies.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, c.redWrites);
    Draw(D3DPT_TRIANGLESTRIP, 2, ramp, kColourFvf);
    // Read before green is drawn, since green may overwrite it with 0.5.
    float leftDepth = Depth(8, 24);
    device->SetRenderState(D3DRS_ZENABLE, c.zenable);
    device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
    device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
    Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-1, -1, 1, 1, 0.5f, green), kColourFvf);
    EXPECT_EQ(device->Pixel(8, 24), c.left) << c.name;
    EXPECT_EQ(device->Pixel(56, 24), c.right) << c.name;
    EXPECT_NEAR(leftDepth, c.redWrites ? 8.0f / 64.0f : 1.0f, 1e-4f) << c.name;
    // Without the test nothing is written either.
    if (!c.zenable) {
      EXPECT_EQ(Depth(8, 24), leftDepth) << c.name;
    }
  }
}

TEST_F(RasterTest, LightingFromTheCameraWithTheDiffuseFromVertexOrMaterial) {
  // Left half faces the camera; the right half's normal is turned 60 degrees away.
  const float s = std::sqrt(3.0f) / 2.0f;
  // Returns two strips of four vertices, first the left half and then the right. They share no
  // vertices along the middle, since their normals differ there.
  auto faces = [s](DWORD colour) {
    return std::vector<LitVertex>{
        {-1, 1, 0.5f, 0, 0, -1, colour},  {0, 1, 0.5f, 0, 0, -1, colour},  {-1, -1, 0.5f, 0, 0, -1, colour},
        {0, -1, 0.5f, 0, 0, -1, colour},  {0, 1, 0.5f, 0, s, -0.5f, colour}, {1, 1, 0.5f, 0, s, -0.5f, colour},
        {0, -1, 0.5f, 0, s, -0.5f, colour}, {1, -1, 0.5f, 0, s, -0.5f, colour}};
  };
  const DWORD lit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
  // Half light turns 0xFF into 0x80 and leaves alpha alone. Emissive 0.25 adds 0x40 at full
  // strength on both halves, since it doesn't depend on the normal. A format without a colour
  // falls back to the material when lit and to white when not.
  struct Case {
    const char* name;
    BOOL lighting;
    DWORD fvf, source;
    D3DCOLORVALUE emissive;
    uint32_t facing, turned;
  } cases[] = {
      {"vertex colour", TRUE, lit, D3DMCS_COLOR1, {0, 0, 0, 0}, 0x4000FF00u, 0x40008000u},
      {"material chosen", TRUE, lit, D3DMCS_MATERIAL, {0, 0, 0, 0}, 0xFFFF0000u, 0xFF800000u},
      {"no vertex colour", TRUE, D3DFVF_XYZ | D3DFVF_NORMAL, D3DMCS_COLOR1, {0, 0, 0, 0}, 0xFFFF0000u, 0xFF800000u},
      {"emissive added", TRUE, lit, D3DMCS_MATERIAL, {0, 0, 0.25f, 0}, 0xFFFF0040u, 0xFF800040u},
      {"unlit", FALSE, lit, D3DMCS_COLOR1, {0, 0, 0, 0}, 0x4000FF00u, 0x4000FF00u},
      {"unlit, no vertex colour", FALSE, D3DFVF_XYZ | D3DFVF_NORMAL, D3DMCS_COLOR1, {0, 0, 0, 0}, 0xFFFFFFFFu,
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, c.lighting);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.source);
    D3DMATERIAL9 material{};
    // The material is red and the vertex colour green, so the result shows which source was used.
    // Their alphas, 0xFF and 0x40, show the same for alpha.
    material.Diffuse = {1, 0, 0, 1};
    material.Emissive = c.emissive;
    device->SetMaterial(&material);
    device->SetFVF(c.fvf);
    // The same 28-byte records either way: without the colour in the format it is skipped.
    std::vector<LitVertex> v = faces(0x4000FF00u);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v.data(), sizeof(LitVertex)), D3D_OK);
    // Skips the first four vertices to draw the right half as a strip of its own.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v.data() + 4, sizeof(LitVertex)), D3D_OK);
    ExpectColourNear(device->Pixel(16, 24), c.facing, std::string(c.name) + ", facing");
    ExpectColourNear(device->Pixel(48, 24), c.turned, std::string(c.name) + ", turned");
  }

  // Normals turn with the world.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  // The last case above switched lighting off and chose the vertex colour, so both are set again.
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DXMATRIX rotation, shift, world;
  D3DXMatrixRotationX(&rotation, D3DXToRadian(60.0f));
  D3DXMatrixTranslation(&shift, 0, 0, 0.5f);
  // D3DX multiplies row vectors, so the left matrix acts first: the face turns about the x axis
  // and is then moved to depth 0.5. The other order would swing it round the axis instead of
  // turning it in place.
  world = rotation * shift;
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetFVF(lit);
  std::vector<LitVertex> facing = faces(0xFFFFFFFFu);
  // With z at 0 the face lies on the axis it turns about, so the middle row stays put and pixel
  // (16, 24) is still covered.
  for (LitVertex& v : facing) v.z = 0;
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, facing.data(), sizeof(LitVertex));
  ExpectColourNear(device->Pixel(16, 24), 0xFF800000u, "turned by the world");
}

TEST_F(RasterTest, TrianglesAreCutAtTheNearPlaneAndDroppedBehindTheEye) {
  // The winding of the floor isn't what is tested here, so culling is off and can't hide a wrong
  // cut.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const DWORD white = 0xFFFFFFFFu;
  Perspective(90.0f, 1.0f, 10.0f);
  // A floor from in front of the eye but nearer than the near plane out to beyond it. Whole,
  // it would reach the bottom row; cut at the near plane it ends at row 36.
  Draw(D3DPT_TRIANGLELIST, 1,
       std::vector<ColourVertex>{{0, -0.5f, 0.5f, white}, {-2, -0.5f, 5, white}, {2, -0.5f, 5, white}}, kColourFvf);
  // Starts at the cleared depth and takes the smallest one among the white pixels. A depth below 0
  // would belong to a part in front of the near plane.
  float nearest = 1.0f;
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 64; ++x)
      if (device->Pixel(x, y) == white) nearest = std::min(nearest, Depth(x, y));
  EXPECT_GE(nearest, 0.0f);  // nothing nearer than the near plane
  EXPECT_EQ(device->Pixel(32, 27), white);
  EXPECT_EQ(device->Pixel(32, 35), white);
  // The check starts at 37 because row 36 is where the cut edge itself falls.
  for (UINT y = 37; y < 48; ++y) EXPECT_EQ(device->Pixel(32, y), kClear) << y;
  // Wholly nearer than the near plane: nothing.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  Draw(D3DPT_TRIANGLELIST, 1,
       std::vector<ColourVertex>{{0, -0.1f, 0.5f, white}, {-0.2f, 0.1f, 0.5f, white}, {0.2f, 0.1f, 0.8f, white}},
       kColourFvf);
  EXPECT_EQ(CountNot(kClear), 0u);

  // An oblique projection: depth leans with y and stays positive behind the eye, where only
  // w tells the points are behind it.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // Rows multiply (x, y, z, 1), so this leaves x and y, makes depth 0.5 y + 1 and makes w equal to
  // z. For y from -1 to 1 the depth is 0.5 to 1.5 at either z, and at z = -2 w is negative.
  D3DXMATRIX oblique(1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0, 1, 0, 0, 1, 0);
  device->SetTransform(D3DTS_PROJECTION, &oblique);
  for (float z : {2.0f, -2.0f}) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    Draw(D3DPT_TRIANGLELIST, 1, std::vector<ColourVertex>{{-1, -1, z, white}, {1, -1, z, white}, {0, 1, z, white}},
         kColourFvf);
    EXPECT_EQ(device->Pixel(32, 24) == white, z > 0) << "z " << z;
  }
  // Lines are cut the same way.
  Draw(D3DPT_LINELIST, 1, std::vector<ColourVertex>{{-1, 0, -2, white}, {1, 0, -2, white}}, kColourFvf);
  // The loop ended with the screen cleared and the triangle at z = -2 not drawn, so the line
  // starts from a blank screen without another clear.
  EXPECT_EQ(CountNot(kClear), 0u);
}

TEST_F(RasterTest, SpritesScaleWithTheirDistance) {
  D3DXMATRIX view;
  D3DXMatrixIdentity(&view);
  Perspective(90.0f, 0.1f, 100.0f);
  // Direct3D passes float render states as a DWORD with the same bits. A plain conversion would
  // turn 1.0f into the integer 1, which is a tiny number when read back as a float.
  auto floatBits = [](float f) {
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  };
  const DWORD sized = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, white = 0xFFFFFFFFu;
  // Near is 48 x 1 / 2 = 24 pixels and far 48 x 1 / 8 = 6, which the minimum of 10 raises to 10.
  // The fourth case has no size in its vertices and takes 2 from the state: 48 x 2 / 4 = 24.
  // Unscaled, the size is already in pixels.
  struct Case {
    const char* name;
    DWORD fvf;
    float distance, size, minimum;
    BOOL scale;
    UINT side;
  } cases[] = {
      // Viewport height 48 x size / distance with A = B = 0 and C = 1.
      {"near", sized, 2, 1, 1, TRUE, 24},
      {"far", sized, 8, 1, 1, TRUE, 6},
      {"far, at least the minimum", sized, 8, 1, 10, TRUE, 10},
      {"the state's size", kColourFvf, 4, 2, 1, TRUE, 24},
      {"unscaled", sized, 8, 5, 1, FALSE, 5},
  };
  device->SetRenderState(D3DRS_POINTSCALE_A, floatBits(0));
  device->SetRenderState(D3DRS_POINTSCALE_B, floatBits(0));
  device->SetRenderState(D3DRS_POINTSCALE_C, floatBits(1));
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, c.scale);
    device->SetRenderState(D3DRS_POINTSIZE, floatBits(c.size));
    device->SetRenderState(D3DRS_POINTSIZE_MIN, floatBits(c.minimum));
    // The same point in both layouts; the format decides which one is drawn.
    SizedVertex point = {0, 0, c.distance, c.size, white};
    ColourVertex plain = {0, 0, c.distance, white};
    device->SetFVF(c.fvf);
    if (c.fvf == sized)
      device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point));
    else
      device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &plain, sizeof(plain));
    // A square of that side and nothing more. The next lines fix where it is: a side of 24 runs
    // from column 20 and row 12, and a side of 5 from column 30 and row 22.
    EXPECT_EQ(Count(white), size_t(c.side) * c.side) << c.name;
    EXPECT_EQ(device->Pixel(32, 24), white) << c.name;
    EXPECT_EQ(device->Pixel(32 - c.side / 2, 24 - c.side / 2), white) << c.name;
    EXPECT_EQ(device->Pixel(32 - c.side / 2 - 1, 24), kClear) << c.name;
  }
  // Behind the eye, nothing.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  // At z = -2 the point would project to the middle of the screen if w were not checked first.
  SizedVertex behind = {0, 0, -2, 1, white};
  device->SetFVF(sized);
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &behind, sizeof(behind));
  EXPECT_EQ(CountNot(kClear), 0u);
}

TEST_F(RasterTest, StageZeroCombinesTheTexelAndTheDiffuse) {
  // 2 x 2 texels: red, green on top; blue, half-transparent white below.
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
  IDirect3DTexture9* texture = StageTexture(texels);
  ASSERT_NE(texture, nullptr);

  const DWORD grey = 0x40808080u;
  const DWORD textured = kTexturedFvf;
  auto quad = [grey](float uvScale) { return TexturedScreen(grey, uvScale); };
  // Pixel (8, 6) has coordinates 0.125 and reads the red texel; (40, 30) has 0.625 and reads the
  // half-transparent white one. Modulating 0xFF with 0x80 gives 0x80, and alpha 0x80 with 0x40
  // gives 128 x 64 / 255 = 0x20.
  struct Case {
    const char* name;
    DWORD colorOp, alphaOp;
    float uvScale;
    uint32_t topLeft, bottomRight;  // pixels (8, 6) and (40, 30)
  } cases[] = {
      // The device's default: colour texel x diffuse, alpha the texel's.
      {"modulate", D3DTOP_MODULATE, D3DTOP_SELECTARG1, 1, 0xFF800000u, 0x80808080u},
      {"texel", D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 1, 0xFFFF0000u, 0x80FFFFFFu},
      {"diffuse", D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, 1, grey, grey},
      {"alpha modulated", D3DTOP_SELECTARG1, D3DTOP_MODULATE, 1, 0x40FF0000u, 0x20FFFFFFu},
      // Coordinates 0 to 2: the texture twice across, so (40, 30) reads texel (0, 0).
      {"wrapped", D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 2, 0xFFFF0000u, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // The first argument of stage 0 is the texel and the second the diffuse colour, so SELECTARG1
    // and SELECTARG2 show either one alone. Colour and alpha have separate operations and are both
    // set for every case.
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, quad(c.uvScale), textured), D3D_OK);
    ExpectColourNear(device->Pixel(8, 6), c.topLeft, std::string(c.name) + ", top left");
    ExpectColourNear(device->Pixel(40, 30), c.bottomRight, std::string(c.name) + ", bottom right");
  }
  // Point sampled: a texel's colour up to its edge.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Draw(D3DPT_TRIANGLESTRIP, 2, quad(1), textured);
  EXPECT_EQ(device->Pixel(31, 23), 0xFFFF0000u);
  // Column 32 is exactly u = 0.5 and belongs to the right texel; column 31 is still the left one.
  // Filtering would mix the two colours here.
  EXPECT_EQ(device->Pixel(32, 23), 0xFF00FF00u);
  EXPECT_EQ(device->Pixel(31, 24), 0xFF0000FFu);

  // Texture coordinates run across a sprite.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  float size = 20.0f;
  DWORD bits;
  std::memcpy(&bits, &size, 4);
  device->SetRenderState(D3DRS_POINTSIZE, bits);
  // The sprite covers columns 22 to 41 and rows 14 to 33. The vertex's own coordinates of 0.7
  // would give the bottom right texel everywhere, so four different corner colours show that the
  // sprite makes its own.
  Draw(D3DPT_POINTLIST, 1, std::vector<TexturedVertex>{{0, 0, 0.5f, grey, 0.7f, 0.7f}}, textured);
  EXPECT_EQ(device->Pixel(23, 15), 0xFFFF0000u);
  EXPECT_EQ(device->Pixel(40, 15), 0xFF00FF00u);
  EXPECT_EQ(device->Pixel(23, 32), 0xFF0000FFu);
  EXPECT_EQ(device->Pixel(40, 32), 0x80FFFFFFu);

  // Without a texture the stage passes the diffuse on, whatever it is set to.
  device->SetTexture(0, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
  Draw(D3DPT_TRIANGLESTRIP, 2, quad(1), textured);
  // The operation is still SELECTARG1, which would ask for a texel; the result is the exact
  // diffuse colour, alpha included.
  EXPECT_EQ(device->Pixel(8, 6), grey);
  texture->Release();
}

TEST_F(RasterTest, APaddedTextureIsSampledRowByItsPitch) {
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  IDirect3DTexture9* texture = StageTexture(texels);
  ASSERT_NE(texture, nullptr);
  // Row 1 starts 16 bytes in: a sampler stepping by the texels' 8 would read the padding.
  ASSERT_TRUE(d3d9::PadTexturePitch(texture, 8));
  // Both operations take the texel alone and the diffuse passed in is 0, so the colours below
  // can't come from the vertices.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, TexturedScreen(0, 1), kTexturedFvf), D3D_OK);
  EXPECT_EQ(device->Pixel(8, 6), texels[0]);
  EXPECT_EQ(device->Pixel(40, 6), texels[1]);
  // The two upper pixels would be right with any pitch; these two in row 1 are the ones that
  // depend on it.
  EXPECT_EQ(device->Pixel(8, 30), texels[2]);
  EXPECT_EQ(device->Pixel(40, 30), texels[3]);
  // The device stops using the texture before the test gives up its reference.
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(RasterTest, APrimitiveWithANonFiniteVertexIsDropped) {
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const float nan = std::nanf(""), inf = HUGE_VALF;
  const DWORD white = 0xFFFFFFFFu;
  // Two triangles, left and right; the right one carries the bad value.
  for (float bad : {nan, inf, -inf}) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // The bad value is the depth of the fifth vertex, so the first triangle is finite throughout.
    // It must still be drawn: one bad primitive doesn't cancel the rest of the call.
    Draw(D3DPT_TRIANGLELIST, 2,
         std::vector<ColourVertex>{{-1, 1, 0, white}, {-0.2f, 1, 0, white}, {-1, -1, 0, white},
                                   {0.2f, 1, 0, white}, {1, 1, bad, white}, {1, -1, 0, white}},
         kColourFvf);
    EXPECT_EQ(device->Pixel(4, 4), white) << bad;
    EXPECT_EQ(device->Pixel(60, 4), kClear) << bad;
  }
  // Non-finite texture coordinates, normals and sizes count too.
  struct Case {
    const char* name;
    D3DPRIMITIVETYPE type;
    DWORD fvf;
    std::vector<float> vertex;  // repeated for every vertex, the first one spoilt
    size_t spoilt;
  } cases[] = {
      {"texture coordinate", D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_TEX1, {0, 0, 0.5f, 0, 0}, 3},
      {"normal", D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_NORMAL, {0, 0, 0.5f, 0, 0, -1}, 4},
      {"point size", D3DPT_POINTLIST, D3DFVF_XYZ | D3DFVF_PSIZE, {0, 0, 0.5f, 8}, 3},
  };
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 emissive{};
  // Full emissive light shows white whatever the normal is, so a missing pixel means the primitive
  // was dropped and not that it was shaded dark.
  emissive.Emissive = {1, 1, 1, 1};
  device->SetMaterial(&emissive);
  for (const Case& c : cases) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    std::vector<std::vector<float>> vertices(4, c.vertex);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    std::vector<float> bytes;
    for (int i = 0; i < 4; ++i) {
      // The strips get the four corners of the screen, while the point stays in the middle.
      if (c.type != D3DPT_POINTLIST) vertices[i][0] = corners[i][0], vertices[i][1] = corners[i][1];
      if (i == 0) vertices[i][c.spoilt] = nan;
      // Packs the vertices end to end, which is the layout the stride below describes: 5, 6 or 4
      // floats make 20, 24 or 16 bytes.
      bytes.insert(bytes.end(), vertices[i].begin(), vertices[i].end());
    }
    device->SetFVF(c.fvf);
    UINT stride = UINT(c.vertex.size() * sizeof(float));
    // A point list needs one primitive, and that is the first, spoilt vertex. Four strip vertices
    // make two triangles, and just the first of them contains vertex 0.
    device->DrawPrimitiveUP(c.type, c.type == D3DPT_POINTLIST ? 1 : 2, bytes.data(), stride);
    // The strip's second triangle, without the spoilt vertex, is still drawn.
    EXPECT_EQ(device->Pixel(4, 4), kClear) << c.name;
    EXPECT_EQ(device->Pixel(60, 44) != kClear, c.type != D3DPT_POINTLIST) << c.name;
  }
}

TEST_F(RasterTest, AVertexReachingPastItsStreamIsNotRead) {
  // Three 12-byte strides hold the positions, but the format's colour puts the last vertex's
  // end 4 bytes past the buffer: that triangle is dropped, the buffer not overrun.
  std::vector<float> positions = {-1, 1, 0, 1, 1, 0, -1, -1, 0};
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* data = nullptr;
  vb->Lock(0, 0, &data, 0);
  std::memcpy(data, positions.data(), 36);
  vb->Unlock();
  device->SetStreamSource(0, vb, 0, 12);
  device->SetFVF(kColourFvf);
  // The format needs 16 bytes from offset 24, which ends at 40 in a buffer of 36. The call still
  // succeeds: the triangle is dropped while drawing, not refused.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(CountNot(kClear), 0u);
  device->SetFVF(D3DFVF_XYZ);
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  // With the position alone the last vertex ends exactly at byte 36 and the triangle appears, so
  // the buffer and stream were sound. Unlit and without a colour it is white.
  EXPECT_EQ(device->Pixel(4, 4), 0xFFFFFFFFu);
  device->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

TEST_F(RasterTest, AViewportFromBeforeAResetToASmallerSizeIsCutToTheBuffers) {
  IDirect3DStateBlock9* block = nullptr;
  // The block records the current state, including the viewport of the full 64 x 48 buffer.
  ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);  // viewport 64 x 48
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = 16;
  params.BackBufferHeight = 8;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  // Brings the old viewport back after the reset, so it is now larger than the buffers. Clears and
  // draws have to limit themselves to the buffers as well as to the viewport.
  block->Apply();
  block->Release();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
  // All 128 pixels are cleared, so the cut viewport still covers the whole of the smaller buffer.
  EXPECT_EQ(Count(kClear), 16u * 8u);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu), kColourFvf), D3D_OK);
  // The quad maps onto the old 64 x 48: its top left 16 x 8 is what the buffers hold.
  EXPECT_EQ(Count(0xFFFFFFFFu), 16u * 8u);
}

TEST_F(RasterTest, WithPixelsOffDrawsAreLoggedAndNothingIsDrawn) {
  device->EnablePixels(false);
  std::vector<ColourVertex> quad = Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, 2, quad, kColourFvf), D3D_OK);
  // The log entry is made whether or not pixels are kept, so tests that just look at the calls can
  // leave them off.
  EXPECT_EQ(device->Draws().size(), 1u);
  EXPECT_TRUE(device->BackBuffer().empty());
  // Switched on again: black, depth 1, until drawn into.
  device->EnablePixels(true);
  // The buffers start afresh: the clear colour from SetUp is gone, and the quad drawn while pixels
  // were off has left no trace.
  EXPECT_EQ(device->Pixel(32, 24), 0xFF000000u);
  EXPECT_EQ(Depth(32, 24), 1.0f);
  Draw(D3DPT_TRIANGLESTRIP, 2, quad, kColourFvf);
  EXPECT_EQ(device->Pixel(32, 24), 0xFFFFFFFFu);
  // A lost device draws nothing.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
  // The quad's depth equals what it wrote before and would pass the default less-equal test, so an
  // unchanged pixel means that the lost device ignored the draw. The green clear after it has to
  // be ignored as well.
  device->LoseDevice();
  Draw(D3DPT_TRIANGLESTRIP, 2, quad, kColourFvf);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  EXPECT_EQ(device->Pixel(32, 24), kClear);
}
