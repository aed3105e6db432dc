/*
 * Forwards calls to host channels through thin wrappers that hold a plain channel pointer and test
 * it before use, and keeps a crowd property in step with an owner's link. The texture wrapper is
 * the one with state: Lock copies pitch, sizes and the texel address into the instance, the pixel
 * readers work from those copies, and Unlock ends their validity. Its surface description is
 * shared by all instances and holds whatever was refreshed last.
 */
#include "CrowdHelpers.h"

#include <cstddef>
#include <cstring>

#include "Daz_SpriteClones.h"
#include "Defines/TexelBytes.h"
#include "HostUtility.h"

// ---- ChannelProperty ----------------------------------------------------------------------

ChannelProperty::ChannelProperty() : Crowd::DataReferenceProperty(nullptr), channel(nullptr), owner(nullptr), linkIndex(0) {}

ChannelProperty::ChannelProperty(const ChannelProperty& other)
    : Crowd::DataReferenceProperty(other), channel(other.channel), owner(other.owner), linkIndex(other.linkIndex) {}

ChannelProperty& ChannelProperty::operator=(const ChannelProperty& other) {
  if (this != &other) {
    Crowd::DataReferenceProperty::operator=(other);
    channel = other.channel;
    owner = other.owner;
    linkIndex = other.linkIndex;
  }
  return *this;
}

void ChannelProperty::ConnectToChannel(R3o_Channel* c, R3o_Channel* o, int index) {
  channel = c;
  owner = o;
  linkIndex = index;
  SetReferencedData(c);
}

void ChannelProperty::Update() {
  if (!owner) return;
  R3o_Channel* now = owner->GetChildFromLinkPosition(linkIndex, 0);
  // The base is told only when the pointer differs. Whatever the link holds is taken over, null
  // included, so an emptied link also clears the property's data.
  if (now != channel) {
    channel = now;
    SetReferencedData(now);
  }
}

// ---- HostMatrix ---------------------------------------------------------------------------

D3DXMATRIX HostMatrix::dummyMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

D3DXMATRIX HostMatrix::GetMatrix() { return _channel ? _channel->GetMatrix() : dummyMatrix; }

// ---- HostTexture --------------------------------------------------------------------------

D3DSURFACE_DESC HostTexture::surfaceDesc = {};

HostTexture::HostTexture(Daz_DX8_Texture* channel) : _channel(channel) {}
HostTexture::HostTexture(void* channel) : _channel(static_cast<Daz_DX8_Texture*>(channel)) {}

void HostTexture::UpdateSurfaceDesc() {
  if (_channel) surfaceDesc = _channel->GetSurfaceDescription();
}

void HostTexture::GetTextureProportions(int& w, int& h) {
  // Without a channel nothing is refreshed, and the sizes are those another instance stored last,
  // or 0 if none has.
  UpdateSurfaceDesc();
  w = static_cast<int>(surfaceDesc.Width);
  h = static_cast<int>(surfaceDesc.Height);
}

void HostTexture::Lock() {
  if (!_channel || locked) return;
  // Has to run before the format is read below, because another instance may have overwritten the
  // shared description.
  UpdateSurfaceDesc();
  IDirect3DTexture9* texture = _channel->GetTexture();
  int p = 0, w = 0, h = 0;
  uint8_t* b = nullptr;
  if (!LockTexture(texture, p, w, h, b)) return;
  // Guards the division by w below; the texture is already locked here and must be released before
  // returning.
  if (w <= 0) {
    UnlockTexture(texture);
    return;
  }
  // A padded pitch is no measure of a texel: the format says, where it is known.
  int texel = static_cast<int>(CoreFramework::FormatTexelBytes(surfaceDesc.Format));
  // Exact only for unpadded rows: 1024 bytes over 256 texels give 4, but 512 bytes over 100 texels
  // give 5.
  if (texel == 0) texel = p / w;
  pitch = p;
  width = w;
  height = h;
  bits = b;
  bytesPerPixel = texel;
  locked = true;
}

void HostTexture::Unlock() {
  if (!locked) return;
  // The texture is fetched from the channel again, so the channel must hold the same one from Lock
  // to Unlock.
  UnlockTexture(_channel->GetTexture());
  locked = false;
}

// Read-only: the builders read the texels, and a discarded surface's texels are undefined.
bool HostTexture::LockTexture(IDirect3DTexture9* texture, int& p, int& w, int& h, uint8_t*& b) {
  if (!texture) return false;
  D3DLOCKED_RECT rect{};
  if (FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return false;
  D3DSURFACE_DESC desc{};
  // The lock has already succeeded, so this failure path must undo it. The outputs are written
  // only on full success.
  if (FAILED(texture->GetLevelDesc(0, &desc))) {
    texture->UnlockRect(0);
    return false;
  }
  p = rect.Pitch;
  b = static_cast<uint8_t*>(rect.pBits);
  w = static_cast<int>(desc.Width);
  h = static_cast<int>(desc.Height);
  return true;
}

bool HostTexture::UnlockTexture(IDirect3DTexture9* texture) {
  if (!texture) return false;
  texture->UnlockRect(0);
  return true;
}

uint8_t* HostTexture::GetPixelData(int x, int y) {
  if (!bits) return nullptr;
  // Rows are pitch bytes apart, padding included: with pitch 512 and 4 bytes a texel, (3, 2) lies
  // at 1024 + 12 = 1036.
  return bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytesPerPixel;
}

void HostTexture::GetPixel(uint8_t* out, int x, int y, int) {
  // On any failed test out keeps its old content. It needs room for bytesPerPixel bytes.
  if (!out || !locked || x < 0 || x >= width || y < 0 || y >= height) return;
  std::memcpy(out, GetPixelData(x, y), static_cast<size_t>(bytesPerPixel));
}

// ---- ObjectData ---------------------------------------------------------------------------

Math::Vec3 ObjectData::dummyVector(0.0f, 0.0f, 0.0f);

int ObjectData::GetIndexCount() { return _channel ? _channel->GetIndexCount() : 0; }
int ObjectData::GetIndex(int i) { return _channel ? static_cast<int>(_channel->GetIndexes(static_cast<DWORD>(i))) : 0; }
Math::Vec3 ObjectData::GetVertexPosition(int i) {
  return _channel ? Math::Vec3(_channel->GetVertexPosition(static_cast<DWORD>(i))) : dummyVector;
}
Math::Vec3 ObjectData::GetVertexNormal(int i) {
  return _channel ? Math::Vec3(_channel->GetVertexNormals(static_cast<DWORD>(i))) : dummyVector;
}
bool ObjectData::VertexNormalsUsed() { return _channel ? _channel->GetVertexNormalUse() : false; }

// ---- CollObject ---------------------------------------------------------------------------

Math::Vec3 CollObject::dummyVector(0.0f, 0.0f, 0.0f);
float CollObject::dummyValue = 0.0f;

bool CollObject::RayCollision(Math::Vec3 a, Math::Vec3 b, bool eitherFace, Math::Vec3& point, Math::Vec3& normal,
                              float& result) {
  if (!_channel) return false;
  // The caller's point and normal go in by address, so the query fills them directly.
  result = _channel->RayQuery(a, b, &HostUtility::Vec3ToD3DXVector(point), &HostUtility::Vec3ToD3DXVector(normal),
                              eitherFace);
  return result != -1.0f;
}

// ---- SpriteClones -------------------------------------------------------------------------

void SpriteClones::AddBillboard(const D3DXMATRIX& transform, uint32_t argb) {
  if (_channel) _channel->Ext_AddBillboard(1, transform, argb);
}

void SpriteClones::Clear() {
  if (_channel) _channel->Ext_ResetBuffer(1);
}

// ---- HostUtility --------------------------------------------------------------------------

bool HostUtility::GuidMatch(R3o_Channel* channel, const GUID& type) {
  if (!channel) return false;
  const ChannelType* record = channel->GetChannelType();
  // Matches the channel's own type or the one base its record names; no longer chain of bases is
  // followed.
  return record && (record->typeGuid == type || record->baseGuid == type);
}

// ---- Things -------------------------------------------------------------------------------

template class Crowd::Thing<Math::Capsule2D>;

// The header declares this template extern, so the explicit instantiation above has to stay: it
// supplies the members that other files link against.
Crowd::Thing<Math::Capsule2D> Things::Capsule2D;
