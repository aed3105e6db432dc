/*
 * Turns a linked height texture into ground grids and answers height and downhill queries from the
 * gradient one. CallChannel picks the work by mode, and both builders go through ReadHeights,
 * which sizes the grid with one callback and fills it with the other. UpdateFieldArea has to
 * follow a gradient build, since it maps world positions onto the grid's current size and Cell
 * relies on that map. The collideable grid takes its corners during the build and is also built on
 * first request. CrowdChannelParam forwards the queries and supplies defaults when it has no
 * channel.
 */
#include "ThrongKitChan.h"

#include "CrowdHelpers.h"
#include "DebugRender.h"
#include "Defines/FloatToInt.h"
#include "Defines/TexelBytes.h"
#include "Shared.Zurad.h"

namespace {

const GUID kThrongKitType = {0x1DB4D4B8, 0x0451, 0x4065, {0xA0, 0x9B, 0xA8, 0xA4, 0x39, 0xDC, 0xAA, 0x07}};
// The crowd engine's channel, which the toolkit needs loaded first.
const GUID kCrowdEngineType = {0x87F4E1C8, 0xA848, 0x4EB9, {0xB0, 0xF8, 0xAD, 0x1B, 0x60, 0xA1, 0x40, 0xAE}};

// The constructor registers these names, and the link creation and CallChannel compare against
// them.
const char* const kUndef = "undef";
const char* const kDebugRender = "DebugRender";
const char* const kGradient = "GradientHeightField";
const char* const kCollideable = "CollideableHeightField";

Daz_VectorChannel* CornerAt(R3o_Channel* self, int link) {
  return LinkedChannelAs<Daz_VectorChannel>(self->GetChild(link), HostTypes::ValueVector);
}

// A texture whose texels are narrower than two bytes has no byte 1 of its own: its byte 1 is
// the next texel's, and past the surface at the last one.
bool TexelsHoldByteOne(int bytesPerTexel) { return bytesPerTexel >= 2; }

// The builders' read of a height texture: resize (w, h) once its description says its texels
// can be read, then height (x, y, byte 1 of texel (x, y)) for every texel of the locked
// texture. True when the texels were read; a texture that does not lock is not read.
template <class Resize, class Height>
bool ReadHeights(Daz_DX8_Texture* channel, Resize resize, Height height) {
  if (!channel) return false;
  HostTexture texture(channel);
  int w = 0, h = 0;
  texture.GetTextureProportions(w, h);
  const int formatBytes = static_cast<int>(CoreFramework::FormatTexelBytes(HostTexture::surfaceDesc.Format));
  // A one-byte format leaves here before resize, so the grid keeps its old size and heights. A
  // size of 0 does not refuse the texture yet: the bytes per pixel of the locked texture decide
  // below.
  if (formatBytes != 0 && !TexelsHoldByteOne(formatBytes)) return false;
  // Runs before the lock, so a texture that then fails to lock leaves the grid resized but with no
  // heights read.
  resize(w, h);
  texture.Lock();
  if (!texture.IsLocked()) return false;
  const bool readable = TexelsHoldByteOne(texture.GetBytesPerPixel());
  // The grid was sized by the description, while the texels come from the locked surface. The
  // smaller of the two bounds keeps the loops inside both: 64 rows described and 32 locked reads
  // 32.
  const int rows = h < texture.GetHeight() ? h : texture.GetHeight();
  const int columns = w < texture.GetWidth() ? w : texture.GetWidth();
  for (int y = 0; readable && y < rows; ++y)
    for (int x = 0; x < columns; ++x) height(x, y, texture.GetPixelData(x, y)[1]);
  // Reached for unreadable texels too, so a successful lock is released on both outcomes.
  texture.Unlock();
  return readable;
}

}  // namespace

const GUID& ThrongKitChan::TypeGuid() { return kThrongKitType; }

ThrongKitChan::ThrongKitChan() {
  SetChannelName("ThrongKit");
  CCI_SetPrefix("ThrongAid");
  for (const char* mode : {kUndef, kDebugRender, kGradient, kCollideable}) CCI_AddMode(mode, mode);
}

ThrongKitChan::ThrongKitChan(const ThrongKitChan& other)
    : CommandChannelInterface<ThrongKitChan>(other),
      gradientField(other.gradientField),
      collideableField(other.collideableField),
      collideableBuilt(other.collideableBuilt),
      fieldMap(other.fieldMap) {}

ThrongKitChan& ThrongKitChan::operator=(const ThrongKitChan& other) {
  if (this != &other) {
    CommandChannelInterface<ThrongKitChan>::operator=(other);
    gradientField = other.gradientField;
    collideableField = other.collideableField;
    // The flag travels with the field, so a copy of a built channel answers from the copied
    // heights instead of building from its links.
    collideableBuilt = other.collideableBuilt;
    fieldMap = other.fieldMap;
  }
  return *this;
}

ThrongKitChan::~ThrongKitChan() {
  gradientField.Resize(0, 0);
  collideableField.Resize(0, 0);
}

void ThrongKitChan::CCI_CreateChildLinks() {
  ChildCreation record;
  InitChildCreation(&record);
  unsigned index = 0;
  SetChildCreationCount(0);
  // These modes take no links, so the count stays 0.
  if (IsCurrMode(kUndef) || IsCurrMode(kDebugRender)) return;
  if (IsCurrMode(kGradient) || IsCurrMode(kCollideable)) {
    // The order of these three calls has to match the Links enum, through which the builders fetch
    // the children.
    CCI_CreateChildLink(HostTypes::Texture, "Texture", index, &record, "Texture", 1, 1, 0);
    CCI_CreateVectorChildLink(index, &record, "Min Corner", 1, 1, 0);
    CCI_CreateVectorChildLink(index, &record, "Max Corner", 1, 1, 0);
  }
}

// The result value is left alone: the builders report nothing.
void ThrongKitChan::CallChannel() {
  if (IsCurrMode(kGradient))
    CreateGradientHeightField();
  else if (IsCurrMode(kDebugRender))
    DebugRender::RenderAllContainers();
  else if (IsCurrMode(kCollideable))
    CreateCollideableHeightField();
}

void ThrongKitChan::CreateGradientHeightField() {
  auto* texture = LinkedChannelAs<Daz_DX8_Texture>(GetChild(TextureLink), HostTypes::Texture);
  const bool read = ReadHeights(
      texture,
      [this](int w, int h) {
        gradientField.Resize(w, h);
        gradientField.UpdateMapping();
      },
      [this](int x, int y, uint8_t green) {
        // Cells are indexed by column, then row, and the texture's rows keep their order here. A
        // byte of 128 becomes 128 / 255, about 0.502.
        gradientField.cells[size_t(x)][size_t(y)].height = static_cast<float>(static_cast<double>(green) / 255.0);
      });
  // Runs once the last height is in, and not at all when nothing was read.
  if (read) gradientField.ComputeGradients();
}

void ThrongKitChan::UpdateFieldArea() {
  Daz_VectorChannel* minLink = CornerAt(this, MinCornerLink);
  Daz_VectorChannel* maxLink = CornerAt(this, MaxCornerLink);
  // With a corner missing the map keeps its last setting.
  if (!minLink || !maxLink) return;
  const D3DXVECTOR3 minC = minLink->GetVector(), maxC = maxLink->GetVector();
  // The vertical axis is flipped: on a 64 x 64 grid the min corner is paired with cell (0, 63) and
  // the max corner with (63, 0), so larger world y means a smaller row.
  fieldMap.Set(minC.x, minC.y, maxC.x, maxC.y, 0.0f, static_cast<float>(gradientField.GetSizeY() - 1),
               static_cast<float>(gradientField.GetSizeX() - 1), 0.0f);
}

bool ThrongKitChan::Cell(float x, float y, int32_t& ix, int32_t& iy) const {
  const Math::Vec2 uv = fieldMap.Map(x, y);
  // Not-a-number and the far outside truncate to INT32_MIN, outside the grid.
  ix = CoreFramework::FloatToInt(uv.x);
  iy = CoreFramework::FloatToInt(uv.y);
  // Truncation goes towards zero, so a coordinate of -0.7 gives cell 0 and counts as inside, while
  // -1.0 gives -1 and does not.
  return ix >= 0 && ix < gradientField.GetSizeX() && iy >= 0 && iy < gradientField.GetSizeY();
}

float ThrongKitChan::GetHeight(float x, float y) {
  int32_t ix, iy;
  // A texel whose byte 1 is 0 also has height 0, so the answer alone does not tell low ground from
  // a position outside the grid.
  return Cell(x, y, ix, iy) ? gradientField.GetHeight(ix, iy) : 0.0f;
}

Math::Vec2 ThrongKitChan::GetDownDir(float x, float y) {
  int32_t ix, iy;
  return Cell(x, y, ix, iy) ? gradientField.GetGradient(ix, iy) : Math::Vec2(0.0f, 0.0f);
}

Math::CollideableHeightField& ThrongKitChan::GetCollideableHeightField() {
  if (!collideableBuilt) {
    CreateCollideableHeightField();
    // Set whatever the build managed to read, so later requests return the field as it is. Only
    // this getter sets the flag; builds started by CallChannel leave it alone.
    collideableBuilt = true;
  }
  return collideableField;
}

void ThrongKitChan::CreateCollideableHeightField() {
  // Without both corners these stay 0 and every height read comes out as 0.
  float scaleH = 0.0f, offsetH = 0.0f;
  Daz_VectorChannel* minLink = CornerAt(this, MinCornerLink);
  Daz_VectorChannel* maxLink = CornerAt(this, MaxCornerLink);
  if (minLink && maxLink) {
    const D3DXVECTOR3 minC = minLink->GetVector(), maxC = maxLink->GetVector();
    collideableField.origin = Math::Vec3(minC);
    collideableField.UpdateMapping();
    // The ground plane here is x and z with y up, whereas UpdateFieldArea takes x and y from the
    // same corners.
    collideableField.extent = Math::Vec3(maxC.x - minC.x, maxC.y - minC.y, maxC.z - minC.z);
    collideableField.UpdateMapping();
    offsetH = minC.y;
    // The corners' y range scales the heights: with min y 2 and max y 10, a byte of 51 gives 0.2 *
    // 8 + 2 = 3.6.
    scaleH = maxC.y - minC.y;
  }
  auto* texture = LinkedChannelAs<Daz_DX8_Texture>(GetChild(TextureLink), HostTypes::Texture);
  // Captured by reference: the resize callback sets it before the height callback first reads it.
  int rows = 0;
  ReadHeights(
      texture,
      [this, &rows](int w, int h) {
        collideableField.Resize(w, h);
        collideableField.UpdateMapping();
        rows = h;
      },
      [this, &rows, scaleH, offsetH](int x, int y, uint8_t green) {
        // Rows are flipped as they are stored, so with 8 rows the texture's row 0 goes to entry 7,
        // the far end in z.
        collideableField.SetHeight(x, rows - 1 - y, static_cast<float>(green) / 255.0f * scaleH + offsetH);
      });
}

// The host's block, then the command channel's own save, which writes the host's block again
// before the mode: stored scenes hold both.
bool ThrongKitChan::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  return CommandChannelInterface<ThrongKitChan>::SaveChannel(saver);
}

bool ThrongKitChan::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  // Mirrors SaveChannel: the host's block is read here and once more inside the command channel's
  // load. Dropping either read would put the rest of a stored scene out of step.
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  return CommandChannelInterface<ThrongKitChan>::LoadChannel(loader, group);
}

void ThrongKitChan::DoDependencyInit(R3o_List* list) {
  AddDLLDepend("Crowd.dll", list);
  AddChannelGuidDepend(kCrowdEngineType, list);
}

// ---- CrowdChannelParam --------------------------------------------------------------------

Math::CollideableHeightField CrowdChannelParam::dummyCollideableHeigthField;

Math::GradientHeightField* CrowdChannelParam::GetGradientHeightField() {
  // The only accessor that can return null, so callers have to test it.
  return _channel ? &_channel->GetGradientHeightField() : nullptr;
}

void CrowdChannelParam::UpdateHeightFieldArea() {
  if (_channel) _channel->UpdateFieldArea();
}

float CrowdChannelParam::GetHeightFieldHeight(float x, float y) { return _channel ? _channel->GetHeight(x, y) : 0.0f; }

Math::Vec2 CrowdChannelParam::GetHeightFieldDownDir(float x, float y) {
  return _channel ? _channel->GetDownDir(x, y) : Math::Vec2(0.0f, 0.0f);
}

Math::CollideableHeightField& CrowdChannelParam::GetCollideableHeightField() {
  // A reference needs an object behind it. All handles without a channel share this one static
  // field, so a write through one would show in the others.
  return _channel ? _channel->GetCollideableHeightField() : dummyCollideableHeigthField;
}

CHANNEL_PLUGIN_ENTRY(ThrongKitChan, "ThrongKit", ThrongKitChan::TypeGuid(), HostTypes::Value)
