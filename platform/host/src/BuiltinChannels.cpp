/*
 * Implements the host's simple built-in channels (value, text, vector, matrix, device use, channel
 * list) and the lookup that creates a built-in or finds its type record by GUID. Each constructor
 * here hands its static type record to the base class. Setters store a value and take a time
 * stamp, so others can notice the change. Saving and loading run the base class first, for name
 * and links, and then the channel's own tagged block. Device-use channels also keep themselves
 * listed with the engine for as long as they live.
 */
#include "BuiltinChannels.h"

#include "DeviceChannels.h"

#include <cstring>

#include "Engine.h"
#include "FileIO.h"
#include "WideText.h"

namespace {

// The base GUID equals the type's own, so a link finds the same match through either. strncpy
// copies at most 79 characters and adds no zero to a name that long, so the array's last byte must
// already be zero.
ChannelType MakeType(const char* name, const GUID& guid) {
  ChannelType t;
  std::strncpy(t.name, name, sizeof(t.name) - 1);
  t.typeGuid = guid;
  t.baseGuid = guid;
  return t;
}

// Each of these accessors builds its record on the first call and returns the same object from
// then on. Channels and the type list share its address, so a change made through one reference
// shows everywhere.
ChannelType& FloatType() { static ChannelType t = MakeType("Value", HostTypes::Value); return t; }
ChannelType& VectorType() { static ChannelType t = MakeType("Value Vector", HostTypes::ValueVector); return t; }
ChannelType& MatrixType() { static ChannelType t = MakeType("Matrix", HostTypes::Matrix); return t; }
ChannelType& TextType() { static ChannelType t = MakeType("Text", HostTypes::Text); return t; }
ChannelType& DeviceUseType() { static ChannelType t = MakeType("Device Use", HostTypes::DeviceUse); return t; }
ChannelType& ObjectDataType() { static ChannelType t = MakeType("3D ObjectData", HostTypes::ObjectData); return t; }
ChannelType& TextureType() { static ChannelType t = MakeType("Texture", HostTypes::Texture); return t; }
ChannelType& CollisionObjectType() { static ChannelType t = MakeType("CollisionObject", HostTypes::CollisionObject); return t; }
ChannelType& ChannelListType() { static ChannelType t = MakeType("Channel List", HostTypes::ChannelList); return t; }

// The built-ins keep their values in blocks whose tags no plug-in uses.
bool SaveBlock(R3oFileSaver& saver, const char* tag, const void* data, unsigned long size) {
  // The saver expects tag, size and data in this order, and the first refusal stops the rest. A
  // size of 0 ends the block after its size, which is how an empty text is stored.
  return saver.SaveTag(tag) && saver.SaveBlockSize(size) && (size == 0 || saver.SaveDataToFile(data, size));
}

// On a missing tag or a wrong size the destination stays untouched. The size must be checked first
// because CopyTagDataToPointer is given no buffer length; a block of another size is skipped
// rather than copied.
bool ReadFixed(R3oFileLoader& loader, const char* tag, void* data, unsigned long size) {
  if (!loader.GetInfoIfTag(tag)) return false;
  if (loader.GetSizeDataBlock() != size) {
    loader.SkipCurrentTag();
    return false;
  }
  return loader.CopyTagDataToPointer(data);
}

// An empty block counts as found: it is skipped, as there is nothing to copy, and true comes back
// with out empty. False for a missing tag leaves out as it was.
bool ReadBytes(R3oFileLoader& loader, const char* tag, std::vector<uint8_t>& out) {
  if (!loader.GetInfoIfTag(tag)) return false;
  out.resize(loader.GetSizeDataBlock());
  if (out.empty()) {
    loader.SkipCurrentTag();
    return true;
  }
  return loader.CopyTagDataToPointer(out.data());
}

}  // namespace

// Value channel.
Daz_FloatChannel::Daz_FloatChannel() { SetChannelInterfaceType(&FloatType()); }
void Daz_FloatChannel::CallChannel() { GetFloat(); }
float Daz_FloatChannel::GetFloat() { return _value; }
float Daz_FloatChannel::GetOldFloat() { return _oldValue; }
// The old value is the one before the last call, not the one of the last frame: from 3,
// SetFloat(5) gives old 3, and a second SetFloat(5) gives old 5. Each call takes a stamp, even
// when the value stays the same.
void Daz_FloatChannel::SetFloat(float value) {
  _oldValue = _value;
  _value = value;
  SetTimeStamp();
}
float Daz_FloatChannel::GetDefaultValue() { return _default; }
// Only records the default; the current value and the time stamp change when ResetToDefault passes
// it through SetFloat.
void Daz_FloatChannel::SetDefaultValue(float value) {
  _default = value;
  _hasDefault = true;
}
bool Daz_FloatChannel::HasDefaultValue() { return _hasDefault; }
void Daz_FloatChannel::ResetToDefault() { SetFloat(_default); }

bool Daz_FloatChannel::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  return SaveBlock(saver, "$VAL", &_value, 4);
}

bool Daz_FloatChannel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  float v = 0;
  // Old and current value are set together, so a load does not look like a step between two
  // values. Without a usable block the channel keeps its value and still counts as loaded.
  if (ReadFixed(loader, "$VAL", &v, 4)) _value = _oldValue = v;
  return true;
}

// Text channel.
Daz_StringChannel::Daz_StringChannel() { SetChannelInterfaceType(&TextType()); }
// Null means no text was set, which differs from an empty text. The pointer leads into the
// channel's own buffer and must not be kept past the next change of the text.
char* Daz_StringChannel::GetString() { return _hasText ? &_text[0] : nullptr; }
void Daz_StringChannel::SetString(const char* text) {
  _hasText = text != nullptr;
  _text = text ? text : "";
  SetTimeStamp();
}
int Daz_StringChannel::GetDisplayLines() { return _displayLines; }
void Daz_StringChannel::SetDisplayLines(int lines) { _displayLines = lines; }
bool Daz_StringChannel::IsMultiLine() { return _multiLine; }
void Daz_StringChannel::SetMultiLine(bool multi) { _multiLine = multi; }
bool Daz_StringChannel::IsReadOnly() { return _readOnly; }
void Daz_StringChannel::SetReadOnly(bool readOnly) { _readOnly = readOnly; }
wchar_t* Daz_StringChannel::GetWString() { return _hasWText ? &_wtext[0] : nullptr; }
// The wide text is held beside the narrow one; setting either leaves the other alone, with no
// conversion between them.
void Daz_StringChannel::SetWString(const wchar_t* text) {
  _hasWText = text != nullptr;
  _wtext = text ? text : L"";
  SetTimeStamp();
}
bool Daz_StringChannel::GetIfUseWChar() { return _hasWText; }
size_t Daz_StringChannel::GetLength() { return _text.size(); }
size_t Daz_StringChannel::GetWLength() { return _wtext.size(); }
// Both texts become null rather than empty, so a save afterwards writes neither block.
void Daz_StringChannel::ClearText() {
  SetString(nullptr);
  SetWString(nullptr);
}

bool Daz_StringChannel::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  // The block is written even for an empty text and left out for a null one, so loading can tell
  // them apart.
  if (_hasText && !SaveBlock(saver, "$STR", _text.data(), static_cast<unsigned long>(_text.size())))
    return false;
  if (_hasWText) {
    std::u16string wide = WideToUtf16(_wtext);
    std::vector<uint8_t> bytes;
    // Low byte first, so the file does not depend on the width of wchar_t or the machine's byte
    // order: 0x20AC is stored as AC 20.
    for (char16_t c : wide) {
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (!SaveBlock(saver, "$WST", bytes.data(), static_cast<unsigned long>(bytes.size()))) return false;
  }
  return true;
}

bool Daz_StringChannel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  std::vector<uint8_t> bytes;
  if (ReadBytes(loader, "$STR", bytes)) {
    _text.assign(bytes.begin(), bytes.end());
    _hasText = true;
  }
  if (ReadBytes(loader, "$WST", bytes)) {
    std::u16string wide;
    // Joins two bytes to a unit, AC 20 giving 0x20AC again. The bound i + 1 drops an odd last
    // byte: 5 bytes give 2 units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      wide.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    _wtext = Utf16ToWide(wide);
    _hasWText = true;
  }
  return true;
}

// Vector channel.
Daz_VectorChannel::Daz_VectorChannel() { SetChannelInterfaceType(&VectorType()); }
D3DXVECTOR3 Daz_VectorChannel::GetVector() { return _vector; }
void Daz_VectorChannel::SetVector(D3DXVECTOR3 v) {
  _vector = v;
  SetTimeStamp();
}
bool Daz_VectorChannel::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  // 12 bytes are the three 4-byte floats as they lie in memory; LoadChannel asks for exactly this
  // size.
  return SaveBlock(saver, "$VEC", &_vector, 12);
}
bool Daz_VectorChannel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  D3DXVECTOR3 v;
  if (ReadFixed(loader, "$VEC", &v, 12)) _vector = v;
  return true;
}

// Matrix channel.
namespace {
D3DXMATRIX Identity() {
  return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
}  // namespace

// Both matrices start as identity, so GetOldMatrix gives a usable transform before the first
// SetMatrix.
Daz_MatrixChannel::Daz_MatrixChannel() : _matrix(Identity()), _oldMatrix(Identity()) {
  SetChannelInterfaceType(&MatrixType());
}
D3DXMATRIX Daz_MatrixChannel::GetOldMatrix() { return _oldMatrix; }
D3DXMATRIX Daz_MatrixChannel::GetMatrix() { return _matrix; }
void Daz_MatrixChannel::SetMatrix(D3DXMATRIX m) {
  _oldMatrix = _matrix;
  _matrix = m;
  SetTimeStamp();
}
bool Daz_MatrixChannel::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  // 64 bytes: 16 floats of 4 bytes each. The old matrix is not stored; loading sets it equal to
  // the current one.
  return SaveBlock(saver, "$MAT", _matrix.m, 64);
}
bool Daz_MatrixChannel::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  D3DXMATRIX m;
  if (ReadFixed(loader, "$MAT", m.m, 64)) _matrix = _oldMatrix = m;
  return true;
}

// Device use.
Daz_DX8_D3DDeviceUse::Daz_DX8_D3DDeviceUse() {
  SetChannelInterfaceType(&DeviceUseType());
  if (GetEngine()) GetEngine()->AddDeviceUser(this);
}
// The engine lists channels by address, so a copy has to enter itself; copying the base part does
// not do that.
Daz_DX8_D3DDeviceUse::Daz_DX8_D3DDeviceUse(const Daz_DX8_D3DDeviceUse& other) : R3o_Channel(other) {
  if (GetEngine()) GetEngine()->AddDeviceUser(this);
}
// Without this the engine would keep a pointer to a deleted channel and call it at the next device
// change.
Daz_DX8_D3DDeviceUse::~Daz_DX8_D3DDeviceUse() {
  if (GetEngine()) GetEngine()->RemoveDeviceUser(this);
}
// The three device hooks do nothing here; a derived channel overrides those it needs, as the
// texture channel does with InvalidateDirectGraphics.
void Daz_DX8_D3DDeviceUse::InvalidateDeviceObjects() {}
void Daz_DX8_D3DDeviceUse::RestoreDeviceObjects() {}
void Daz_DX8_D3DDeviceUse::InvalidateDirectGraphics() {}

// Channel list.
Daz_ChannelList::Daz_ChannelList() {
  SetChannelInterfaceType(&ChannelListType());
  ChildCreation record;  // any type, a list of positions
  // This text is only a label, since links compare GUIDs. The accepted GUID and createIndex stay
  // as ChildCreation's constructor sets them.
  std::strncpy(record.acceptedType.name, "all types are accepted", sizeof(record.acceptedType.name) - 1);
  std::strncpy(record.linkName, "Channels", sizeof(record.linkName) - 1);
  SetChildCreateType(record, 0);
}

// Positions are read one by one: a child may relink the list while it is called.
void Daz_ChannelList::CallChannel() {
  // The count is asked for again at each step, so the loop ends correctly if the list shrinks
  // meanwhile. An empty position gives null and is passed over.
  for (int p = 0; p < GetChildLinkPositionCount(0); ++p)
    if (R3o_Channel* child = GetChildFromLinkPosition(0, p)) child->CallChannel();
}

// The caller owns the new channel; null means the GUID is no built-in. A further built-in needs a
// branch here and its record in BuiltinChannelTypes, or it could be created but not found by type.
R3o_Channel* CreateBuiltinChannel(const GUID& type) {
  if (type == HostTypes::Value) return new Daz_FloatChannel;
  if (type == HostTypes::ValueVector) return new Daz_VectorChannel;
  if (type == HostTypes::Matrix) return new Daz_MatrixChannel;
  if (type == HostTypes::Text) return new Daz_StringChannel;
  if (type == HostTypes::ObjectData) return new Daz_DX8_ObjectDataChannel;
  if (type == HostTypes::DeviceUse) return new Daz_DX8_D3DDeviceUse;
  if (type == HostTypes::Texture) return new Daz_DX8_Texture;
  if (type == HostTypes::CollisionObject) return new Daz_DX8_CollisionObject;
  if (type == HostTypes::ChannelList) return new Daz_ChannelList;
  return nullptr;
}

std::vector<ChannelType*> BuiltinChannelTypes() {
  return {&FloatType(),      &VectorType(),    &MatrixType(),     &TextType(),
          &ObjectDataType(), &DeviceUseType(), &ChannelListType(), &TextureType(),
          &CollisionObjectType()};
}

// The result is the shared static record, not a copy, so the caller must not delete it. An unknown
// GUID gives null.
ChannelType* BuiltinChannelType(const GUID& type) {
  for (ChannelType* t : BuiltinChannelTypes())
    if (t->typeGuid == type) return t;
  return nullptr;
}
