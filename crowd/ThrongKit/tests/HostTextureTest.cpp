// The texture wrapper and the height builders on textures that are not plain pictures: the
// lock's flags, a padded pitch, texels too narrow to hold a height, and locks that fail.
#include <cstring>

#include "CrowdHelpers.h"
#include "ThrongKitFixture.h"

namespace {

// Gives each texel of the small pictures here its own green; (2, 1) is 10 + 16 * 6 = 106. The
// builders take heights from byte 1 of a texel, which is green in the 32-bit formats used below.
uint8_t Ramp(int x, int y) { return static_cast<uint8_t>(10 + 16 * (y * 4 + x)); }

struct HostTextureScene : ThrongKitScene {
  // A texture of the device in the format, its texels' byte 1 set to green(x, y) and every
  // other byte to 0xEE; held by a new texture channel.
  Daz_DX8_Texture* Made(UINT w, UINT h, D3DFORMAT format, UINT texelBytes, uint8_t (*green)(int, int)) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion cannot be used in a
    // function that returns a value. The null test below stops the helper when creation fails.
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    if (!tex) return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        // Rows are stepped by the lock's pitch, since a row may take more bytes than its texels
        // fill.
        uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * texelBytes;
        std::memset(texel, 0xEE, texelBytes);
        // A one-byte texel has no byte 1, so it keeps the 0xEE filler and the green function is
        // not asked.
        if (texelBytes > 1) texel[1] = green(int(x), int(y));
      }
    tex->UnlockRect(0);
    auto* channel = Make<Daz_DX8_Texture>("Texture");
    channel->SetTexture(tex);
    tex->Release();  // the channel holds it
    return channel;
  }
  // Checks the gradient field only, and exactly: the expected value is divided in double and then
  // narrowed, as a tolerance could hide a neighbouring byte value.
  void ExpectRamp(int w, int h) {
    const Math::GradientHeightField& field = kit->GetGradientHeightField();
    ASSERT_EQ(field.GetSizeX(), w);
    ASSERT_EQ(field.GetSizeY(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(field.GetHeight(x, y), static_cast<float>(Ramp(x, y) / 255.0)) << x << "," << y;
  }
};

TEST_F(HostTextureScene, LocksReadOnlyBecauseItReadsTheTexels) {
  Daz_DX8_Texture* texture = Texture(WritePng("ramp.png", 4, 4, Ramp));
  // No corners are linked, as the gradient field's heights come from the picture alone.
  Field("GradientHeightField", texture, nullptr, nullptr);
  Call();
  EXPECT_EQ(d3d9::TextureLastLockFlags(texture->GetTexture()), DWORD(D3DLOCK_READONLY));
  ExpectRamp(4, 4);
  Field("CollideableHeightField", texture, Vector(0, 0, 0), Vector(1, 1, 1));
  Call();
  EXPECT_EQ(d3d9::TextureLastLockFlags(texture->GetTexture()), DWORD(D3DLOCK_READONLY));
}

TEST_F(HostTextureScene, TexelSizeComesFromTheFormatNotAPaddedPitch) {
  Daz_DX8_Texture* texture = Made(3, 2, D3DFMT_X8R8G8B8, 4, Ramp);
  // Three texels of 4 bytes make 12, and 8 bytes of padding make 20. Dividing 20 by the width
  // would give 6 and read the wrong bytes from the second texel on.
  ASSERT_TRUE(d3d9::PadTexturePitch(texture->GetTexture(), 8));  // pitch 20: 6 bytes a texel by division

  HostTexture view(texture);
  view.Lock();
  ASSERT_TRUE(view.IsLocked());
  EXPECT_EQ(view.GetPitch(), 20);
  EXPECT_EQ(view.GetBytesPerPixel(), 4);
  // One row and one texel further is 20 + 4 = 24 bytes; a texel size of 6 would make it 26.
  EXPECT_EQ(view.GetPixelData(1, 1) - view.GetPixelData(0, 0), 24);
  uint8_t texel[8] = {};
  // Just the four bytes of the texel are copied, so the upper half of the zeroed buffer has to
  // stay 0.
  view.GetPixel(texel, 2, 1, 99);
  const uint8_t expected[8] = {0xEE, Ramp(2, 1), 0xEE, 0xEE, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(texel, expected, sizeof(texel)), 0);
  uint8_t untouched[4] = {1, 2, 3, 4};
  // Coordinates outside the picture must leave the caller's buffer as it was, on either axis and
  // below zero.
  view.GetPixel(untouched, 3, 0, 0);  // x = width
  view.GetPixel(untouched, 0, 2, 0);  // y = height
  view.GetPixel(untouched, -1, 0, 0);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(untouched[3], 4);
  // The view lets go before the kit's call locks the same texture, because Direct3D 9 refuses a
  // second lock on a level that is already locked.
  view.Unlock();
  EXPECT_FALSE(view.IsLocked());

  Field("GradientHeightField", texture, nullptr, nullptr);
  Call();
  ExpectRamp(3, 2);
}

TEST_F(HostTextureScene, TexelsNarrowerThanTwoBytesAreNotRead) {
  Daz_DX8_Texture* ramp = Texture(WritePng("ramp.png", 4, 4, Ramp));
  Field("GradientHeightField", ramp, nullptr, nullptr);
  Call();
  ExpectRamp(4, 4);
  Field("CollideableHeightField", ramp, Vector(0, 0, 0), Vector(3, 3, 3));
  Call();
  const Math::CollideableHeightField& collideable = kit->GetCollideableHeightField();
  ASSERT_EQ(collideable.GetSizeX(), 4);
  // Entry row 2 is picture row 1, so this is Ramp(1, 1) = 90 scaled to 90 / 255 * 3, about 1.06.
  // It differs from 0, so a reset grid would be noticed.
  const float before = collideable.GetHeight(1, 2);

  for (D3DFORMAT format : {D3DFMT_L8, D3DFMT_A8}) {
    SCOPED_TRACE(format);
    Daz_DX8_Texture* narrow = Made(2, 2, format, 1, Ramp);
    // The narrow picture is 2 x 2 on purpose: had the builder resized before checking the texel
    // size, the grid would no longer be 4 x 4.
    ASSERT_TRUE(kit->SetChild(narrow, ThrongKitChan::TextureLink));
    Call();  // collideable: the grid and its heights stay
    EXPECT_EQ(collideable.GetSizeX(), 4);
    EXPECT_EQ(collideable.GetHeight(1, 2), before);
    Field("GradientHeightField", narrow, nullptr, nullptr);
    Call();
    ExpectRamp(4, 4);
    // Puts the kit back into the collideable mode, which the next format's round expects at its
    // start.
    Field("CollideableHeightField", narrow, Vector(0, 0, 0), Vector(3, 3, 3));
  }
}

TEST_F(HostTextureScene, AFailedLockLeavesTheTextureUnreadAndTheFieldAsResized) {
  Field("GradientHeightField", Texture(WritePng("ramp.png", 4, 4, Ramp)), nullptr, nullptr);
  Call();
  ExpectRamp(4, 4);

  Daz_DX8_Texture* texture = Made(3, 2, D3DFMT_A8R8G8B8, 4, [](int, int) -> uint8_t { return 200; });
  // From here on each lock of this texture fails with the given code, while its size can still be
  // read from the description.
  ASSERT_TRUE(d3d9::FailTextureLocks(texture->GetTexture(), D3DERR_INVALIDCALL));
  HostTexture view(texture);
  view.Lock();
  EXPECT_FALSE(view.IsLocked());
  EXPECT_EQ(view.GetBytesPerPixel(), 0);
  EXPECT_EQ(view.GetPixelData(0, 0), nullptr);
  uint8_t untouched[4] = {1, 2, 3, 4};
  view.GetPixel(untouched, 0, 0, 0);
  EXPECT_EQ(untouched[0], 1);
  view.Unlock();  // nothing to unlock

  // Unlike a texture with narrow texels, this one does resize the field: the grid becomes 3 x 2
  // with its cells reset, and the failed lock then leaves them at 0.
  ASSERT_TRUE(kit->SetChild(texture, ThrongKitChan::TextureLink));
  Call();
  const Math::GradientHeightField& field = kit->GetGradientHeightField();
  ASSERT_EQ(field.GetSizeX(), 3);
  ASSERT_EQ(field.GetSizeY(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(field.GetHeight(x, y), 0.0f);
      EXPECT_EQ(field.GetGradient(x, y).x, 0.0f);
    }

  // Locks working again, the texture reads as it is.
  ASSERT_TRUE(d3d9::FailTextureLocks(texture->GetTexture(), D3D_OK));
  Call();
  EXPECT_EQ(field.GetHeight(2, 1), static_cast<float>(200 / 255.0));
}

TEST_F(HostTextureScene, TheDescriptionIsSharedAndAnsweredWithoutAChannel) {
  // The description is static and so outlives the view that read it. The 5 x 3 size differs from
  // the other pictures here, which ties the later answers to this texture.
  HostTexture view(Texture(WritePng("wide.png", 5, 3, Ramp)));
  int w = 0, h = 0;
  view.GetTextureProportions(w, h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  HostTexture none(static_cast<void*>(nullptr));
  // Cleared first, so that 5 and 3 can only come from the shared description and not from the
  // earlier query.
  w = h = 0;
  none.GetTextureProportions(w, h);  // the last description read
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(HostTexture::surfaceDesc.Format, D3DFMT_A8R8G8B8);
  none.Lock();
  EXPECT_FALSE(none.IsLocked());
  int pitch = 0;
  uint8_t* bits = nullptr;
  EXPECT_FALSE(HostTexture::LockTexture(nullptr, pitch, w, h, bits));
  EXPECT_FALSE(HostTexture::UnlockTexture(nullptr));
}

}  // namespace
