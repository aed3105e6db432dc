// The toolkit's height fields built from real PNG pictures loaded through the host's texture
// channel: the cells they read, the world map onto the grid, the collideable field's corners,
// the debug mode, the behaviours' handle, and a save and load through the stand-in host.
#include <cmath>

#include "DebugRender.h"
#include "ThrongKitFixture.h"

namespace {

// The sixteen texels of a 4 x 4 picture get sixteen different greens, row by row: (0, 0) gives 10,
// (2, 1) gives 106 and (3, 3) gives 250, still inside a byte. A read of the wrong cell or of a
// flipped row therefore shows up as a wrong height.
uint8_t Ramp(int x, int y) { return static_cast<uint8_t>(10 + 16 * (y * 4 + x)); }
// The division is done in double and narrowed afterwards, so the tests can compare heights exactly
// instead of within a tolerance. Cell (2, 1) gives 106 / 255, about 0.416.
float RampHeight(int x, int y) { return static_cast<float>(static_cast<double>(Ramp(x, y)) / 255.0); }

TEST_F(ThrongKitScene, GradientFieldReadsTheGreenByteOfEachTexel) {
  Field("GradientHeightField", Texture(WritePng("ramp.png", 4, 4, Ramp)), Vector(0, 0, 0), Vector(3, 3, 0));
  // A marker: the call must leave this value alone.
  kit->SetFloat(7);
  Call();
  EXPECT_EQ(kit->GetFloat(), 7.0f);  // the builders report nothing
  const Math::GradientHeightField& field = kit->GetGradientHeightField();
  ASSERT_EQ(field.GetSizeX(), 4);
  ASSERT_EQ(field.GetSizeY(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(field.GetHeight(x, y), RampHeight(x, y)) << x << "," << y;
  // The ramp climbs toward +x: the way down points back.
  EXPECT_LT(field.GetGradient(1, 1).x, 0.0f);

  // Before any area is set the map is the identity.
  EXPECT_EQ(kit->GetHeight(2.7f, 1.2f), RampHeight(2, 1));

  // The corners (0, 0) and (3, 3) now map onto columns 0 to 3 and rows 3 to 0, so a point lands at
  // column x and row 3 - y. Both are cut toward zero: (1.2, 2.2) gives 1.2 and 0.8, which is cell
  // (1, 0). For the same reason x = -0.5 still reads column 0, while x = 4 is past the last
  // column.
  kit->UpdateFieldArea();
  struct Query {
    float x, y;
    int cellX, cellY;  // -1: outside
  } queries[] = {{0, 3, 0, 0}, {0, 0, 0, 3}, {3.5f, 0, 3, 3}, {4, 0, -1, -1}, {-0.5f, 0, 0, 3}, {1.2f, 2.2f, 1, 0},
                 {NAN, 0, -1, -1}};
  for (const Query& q : queries) {
    SCOPED_TRACE(testing::Message() << q.x << "," << q.y);
    // A point off the grid, NaN included, answers a zero height and a zero direction instead of
    // the nearest cell's values.
    if (q.cellX < 0) {
      EXPECT_EQ(kit->GetHeight(q.x, q.y), 0.0f);
      EXPECT_EQ(kit->GetDownDir(q.x, q.y).x, 0.0f);
      EXPECT_EQ(kit->GetDownDir(q.x, q.y).y, 0.0f);
    } else {
      EXPECT_EQ(kit->GetHeight(q.x, q.y), RampHeight(q.cellX, q.cellY));
      EXPECT_EQ(kit->GetDownDir(q.x, q.y).x, field.GetGradient(q.cellX, q.cellY).x);
      EXPECT_EQ(kit->GetDownDir(q.x, q.y).y, field.GetGradient(q.cellX, q.cellY).y);
    }
  }
}

TEST_F(ThrongKitScene, UpdateFieldAreaNeedsBothCorners) {
  // Only the minimum corner is linked, so there is no rectangle to map from and the mapping must
  // stay as it was.
  Field("GradientHeightField", Texture(WritePng("ramp.png", 4, 4, Ramp)), Vector(0, 0, 0), nullptr);
  Call();
  kit->UpdateFieldArea();
  EXPECT_EQ(kit->GetHeight(2.7f, 1.2f), RampHeight(2, 1));  // still the identity
  // Equal corners: every query lands on the last row's first cell.
  Daz_VectorChannel* corner = Vector(1, 1, 0);
  // One channel serves as both corners, which makes the source rectangle zero-sized. Its scale
  // becomes 0 and each point maps to the target's first corner, column 0 and row 3.
  ASSERT_TRUE(kit->SetChild(corner, ThrongKitChan::MaxCornerLink));
  ASSERT_TRUE(kit->SetChild(corner, ThrongKitChan::MinCornerLink));
  kit->UpdateFieldArea();
  EXPECT_EQ(kit->GetHeight(-50, 70), RampHeight(0, 3));
}

TEST_F(ThrongKitScene, PureGreenIsTheTopAndNoGreenTheBottomOfBothFields) {
  // Row 0: green, none; row 1: none, green.
  const std::string png = WritePng("checks.png", 2, 2, [](int x, int y) { return x == y ? 255 : 0; });
  Daz_DX8_Texture* texture = Texture(png);
  Daz_VectorChannel* minC = Vector(1, -2, 5);
  Daz_VectorChannel* maxC = Vector(9, 6, 13);
  // The gradient field's heights are the plain green fraction from 0 to 1, so the corners' y of -2
  // and 6 must not show in them.
  Field("GradientHeightField", texture, minC, maxC);
  Call();
  EXPECT_EQ(kit->GetGradientHeightField().GetHeight(0, 0), 1.0f);
  EXPECT_EQ(kit->GetGradientHeightField().GetHeight(1, 0), 0.0f);

  Field("CollideableHeightField", texture, minC, maxC);
  Call();
  const Math::CollideableHeightField& field = kit->GetCollideableHeightField();
  EXPECT_EQ(field.origin, Math::Vec3(1, -2, 5));
  // The extent is the maximum corner less the minimum: 9 - 1, 6 + 2 and 13 - 5. A height is the
  // origin's y plus the green fraction of the extent's y, so full green gives -2 + 8 = 6 and no
  // green gives -2.
  EXPECT_EQ(field.extent, Math::Vec3(8, 8, 8));
  ASSERT_EQ(field.GetSizeX(), 2);
  ASSERT_EQ(field.GetSizeY(), 2);
  // Texture row y is entry 1 - y.
  EXPECT_EQ(field.GetHeight(0, 1), 6.0f);
  EXPECT_EQ(field.GetHeight(1, 1), -2.0f);
  EXPECT_EQ(field.GetHeight(0, 0), -2.0f);
  EXPECT_EQ(field.GetHeight(1, 0), 6.0f);
  // The mapping follows the corners' x and z: the world's far corner is the grid's.
  float u = 0, v = 0;
  // Here x gives (9 - 1) / 8 * 2 = 2 and z gives (13 - 5) / 8 * 2 = 2. The far corner maps to the
  // cell count, one past the last index, whereas the gradient field's area ends on the last index
  // itself.
  field.WorldToGrid(9, 13, u, v);
  EXPECT_EQ(u, 2.0f);
  EXPECT_EQ(v, 2.0f);
}

TEST_F(ThrongKitScene, CollideableFieldWithoutCornersIsFlatAndWithoutTextureKeepsItsGrid) {
  // Every texel is full green, so the zero heights below come from the missing corners and not
  // from the picture.
  Daz_DX8_Texture* texture = Texture(WritePng("green.png", 3, 2, [](int, int) { return 255; }));
  Field("CollideableHeightField", texture, nullptr, nullptr);
  Call();
  const Math::CollideableHeightField& field = kit->GetCollideableHeightField();
  ASSERT_EQ(field.GetSizeX(), 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(field.GetHeight(x, y), 0.0f);

  Field("CollideableHeightField", nullptr, Vector(0, 0, 0), Vector(3, 5, 2));
  // With the texture link emptied, the call still takes over the new corners but has no picture to
  // size or fill the cells from. The reference taken above shows the change because the kit
  // updates its field in place.
  ASSERT_TRUE(kit->SetChild(nullptr, ThrongKitChan::TextureLink));
  Call();
  EXPECT_EQ(field.extent, Math::Vec3(3, 5, 2));
  EXPECT_EQ(field.GetSizeX(), 3);
  EXPECT_EQ(field.GetHeight(2, 1), 0.0f);  // the grid as it was
}

TEST_F(ThrongKitScene, CollideableFieldIsBuiltOnTheFirstRequestOnlyAndRebuiltByItsMode) {
  Daz_DX8_Texture* texture = Texture(WritePng("high.png", 2, 2, [](int, int) { return 255; }));
  Field("CollideableHeightField", texture, Vector(0, 0, 0), Vector(2, 10, 2));
  EXPECT_FALSE(kit->IsCollideableBuilt());
  CrowdChannelParam param(kit);
  // No call has run yet: the request itself builds the field from the links, and full green gives
  // 0 + 1 * 10 = 10.
  EXPECT_EQ(param.GetCollideableHeightField().GetHeight(1, 1), 10.0f);
  EXPECT_TRUE(kit->IsCollideableBuilt());

  // The linked channel now holds a picture without green. A further request keeps answering the
  // heights already built; only a call in the mode reads the picture again.
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("low.png", 2, 2, [](int, int) { return 0; }).c_str()));
  EXPECT_EQ(param.GetCollideableHeightField().GetHeight(1, 1), 10.0f);
  Call();
  EXPECT_EQ(param.GetCollideableHeightField().GetHeight(1, 1), 0.0f);

  // The mode's call builds without counting as the first request.
  ThrongKitChan* other = Make<ThrongKitChan>("ThrongKit");
  ASSERT_EQ(other->CCI_SetMode("CollideableHeightField"), 0);
  ASSERT_TRUE(other->SetChild(texture, ThrongKitChan::TextureLink));
  scene->Frame({other});
  // The flag has to be read before the field is requested, because the request sets it.
  EXPECT_FALSE(other->IsCollideableBuilt());
  other->GetCollideableHeightField();
  EXPECT_TRUE(other->IsCollideableBuilt());
}

TEST_F(ThrongKitScene, DebugRenderModeOnlyDrawsTheContainers) {
  Daz_DX8_Texture* texture = Texture(WritePng("ramp.png", 4, 4, Ramp));
  Field("GradientHeightField", texture, Vector(0, 0, 0), Vector(3, 3, 0));
  Call();
  // Changing the mode also drops the links, so the kit no longer reaches the texture.
  ASSERT_EQ(kit->CCI_SetMode("DebugRender"), 0);
  EXPECT_EQ(kit->GetChildCount(), 0);
  // The marker and the 2 x 2 picture are there to catch a call that still does field work: it
  // would change the float or shrink the 4 x 4 grid.
  kit->SetFloat(3);
  ASSERT_TRUE(texture->LoadTextureFromFile(WritePng("flat.png", 2, 2, [](int, int) { return 0; }).c_str()));

  // Debug lines are drawn straight from user memory, so they are told from other draws by their
  // kind; each match adds 1 to the count.
  auto lineDraws = [this] {
    size_t n = 0;
    for (const d3d9::DrawCall& d : device->Draws()) n += d.kind == d3d9::DrawCall::PrimitiveUP;
    return n;
  };
  DebugRender::AddLine(Math::Vec3(0, 0, 0), Math::Vec3(0, 1, 0), Math::Vec3(1, 0, 0), 1);
  // Draws recorded by earlier calls are dropped, so the count covers just the next one.
  device->ClearDraws();
  Call();
  EXPECT_EQ(lineDraws(), 1u);
  device->ClearDraws();
  Call();
  EXPECT_EQ(lineDraws(), 0u);  // the default container lasts one frame

  EXPECT_EQ(kit->GetFloat(), 3.0f);
  EXPECT_EQ(kit->GetGradientHeightField().GetSizeX(), 4);
  EXPECT_EQ(kit->GetHeight(2.7f, 1.2f), RampHeight(2, 1));
}

TEST_F(ThrongKitScene, HandleForwardsToItsChannelAndAnswersEmptyWithout) {
  CrowdChannelParam none;
  // The gradient getter returns a pointer and can answer null. The collideable getter returns a
  // reference, so a handle without a channel hands out one static field of 0 x 0 cells.
  EXPECT_EQ(none.GetGradientHeightField(), nullptr);
  EXPECT_EQ(&none.GetCollideableHeightField(), &CrowdChannelParam::dummyCollideableHeigthField);
  EXPECT_EQ(none.GetCollideableHeightField().GetSizeX(), 0);
  EXPECT_EQ(none.GetCollideableHeightField().GetSizeY(), 0);
  none.UpdateHeightFieldArea();
  EXPECT_EQ(none.GetHeightFieldHeight(1, 1), 0.0f);
  EXPECT_EQ(none.GetHeightFieldDownDir(1, 1).x, 0.0f);
  EXPECT_EQ(none.GetHeightFieldDownDir(1, 1).y, 0.0f);

  Field("GradientHeightField", Texture(WritePng("ramp.png", 4, 4, Ramp)), Vector(0, 0, 0), Vector(3, 3, 0));
  Call();
  CrowdChannelParam param(static_cast<void*>(kit));
  CrowdChannelParam copy(param);
  EXPECT_EQ(copy.GetGradientHeightField(), &kit->GetGradientHeightField());
  EXPECT_EQ(&copy.GetCollideableHeightField(), &kit->GetCollideableHeightField());
  copy.UpdateHeightFieldArea();
  // World point (0, 3) is cell (0, 0) only through the area; under the identity it would be cell
  // (0, 3). The match shows that the handle's update reached the kit.
  EXPECT_EQ(copy.GetHeightFieldHeight(0, 3), RampHeight(0, 0));
  EXPECT_EQ(copy.GetHeightFieldDownDir(0, 3).x, kit->GetGradientHeightField().GetGradient(0, 0).x);
}

TEST_F(ThrongKitScene, CopiesTakeBothFieldsTheAreaAndTheBuiltFlag) {
  // The z of 6 matters to the collideable field alone, whose extent covers all three axes; the
  // gradient field's area uses x and y.
  Field("GradientHeightField", Texture(WritePng("ramp.png", 4, 4, Ramp)), Vector(0, 0, 0), Vector(3, 3, 6));
  Call();
  kit->UpdateFieldArea();
  // Requested for its side effect: it builds the field and sets the flag that the copies have to
  // carry over.
  kit->GetCollideableHeightField();
  // A failed ASSERT leaves only this lambda, not the whole test. The flag is checked before the
  // copy's collideable field is requested, since a request would set it and hide a flag that was
  // not copied.
  auto expectLikeKit = [this](ThrongKitChan& copy) {
    EXPECT_STREQ(copy.GetCurrModeName(), "GradientHeightField");
    ASSERT_EQ(copy.GetGradientHeightField().GetSizeX(), 4);
    EXPECT_EQ(copy.GetGradientHeightField().GetHeight(1, 2), RampHeight(1, 2));
    EXPECT_EQ(copy.GetGradientHeightField().GetGradient(1, 2).x, kit->GetGradientHeightField().GetGradient(1, 2).x);
    EXPECT_EQ(copy.GetHeight(0, 3), RampHeight(0, 0));  // through the area, not the identity
    EXPECT_TRUE(copy.IsCollideableBuilt());
    EXPECT_EQ(copy.GetCollideableHeightField().extent, Math::Vec3(3, 3, 6));
    EXPECT_EQ(copy.GetCollideableHeightField().GetSizeX(), 4);
    // Entry row 0 is picture row 3, where the ramp is 202, so the height is 202 / 255 * 3, about
    // 2.38.
    EXPECT_FLOAT_EQ(copy.GetCollideableHeightField().GetHeight(0, 0), Ramp(0, 3) / 255.0f * 3.0f);
  };
  ThrongKitChan copied(*kit);
  expectLikeKit(copied);
  ThrongKitChan assigned;
  assigned = *kit;
  expectLikeKit(assigned);
  // Each copy owns its grids.
  assigned.GetGradientHeightField().Resize(1, 1);
  EXPECT_EQ(kit->GetGradientHeightField().GetSizeX(), 4);
}

// A scene of its own: the device provider is no type a scene file can make again.
TEST_F(ThrongKitScene, SaveAndLoadKeepTheModeAndRebuildTheLinks) {
  R3oScene saved(&plugins);
  auto* original = channelstest::MakeChannel<ThrongKitChan>(saved, "ThrongKit");
  auto* texture = channelstest::MakeChannel<Daz_DX8_Texture>(saved, "Texture");
  // The name is what finds this channel again after loading, when the old pointers say nothing
  // about the new scene.
  texture->SetChannelName("height picture");
  ASSERT_EQ(original->CCI_SetMode("CollideableHeightField"), 0);
  ASSERT_TRUE(original->SetChild(texture, ThrongKitChan::TextureLink));
  ASSERT_TRUE(original->SetChild(channelstest::MakeVector(saved, 0, 0, 0), ThrongKitChan::MinCornerLink));
  ASSERT_TRUE(original->SetChild(channelstest::MakeVector(saved, 3, 3, 0), ThrongKitChan::MaxCornerLink));
  const std::string file = channelstest::ScratchPath("crowd.r3o");
  std::string error;
  ASSERT_TRUE(saved.Save(file, error)) << error;

  R3oScene loaded(&plugins);
  ASSERT_TRUE(loaded.Load(file, error)) << error;
  // The test never gives the kit this name itself, so the lookup relies on the one it carries once
  // its mode is set.
  auto* back = dynamic_cast<ThrongKitChan*>(loaded.FindByName("ThrongAidCollideableHeightField"));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetCurrModeName(), "CollideableHeightField");
  ASSERT_EQ(back->GetChildCount(), 3);
  // Link order is part of what must survive: the texture at 0 and the minimum corner at 1, each
  // back in its own slot.
  EXPECT_STREQ(back->GetChildCreateType(1)->linkName, "Min Corner");
  EXPECT_EQ(back->GetChild(0), loaded.FindByName("height picture"));
  auto* maxC = dynamic_cast<Daz_VectorChannel*>(back->GetChild(ThrongKitChan::MaxCornerLink));
  ASSERT_NE(maxC, nullptr);
  EXPECT_EQ(maxC->GetVector(), D3DXVECTOR3(3, 3, 0));
  EXPECT_NE(back->GetChild(ThrongKitChan::MinCornerLink), nullptr);
  // The fields are not stored: the next call in the mode builds them (the texture channel
  // holds no picture here, so only the corners arrive).
  loaded.Frame({back});
  EXPECT_EQ(back->GetCollideableHeightField().extent, Math::Vec3(3, 3, 0));
}

}  // namespace
