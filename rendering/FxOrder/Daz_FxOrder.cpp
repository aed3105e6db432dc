/*
 * Runs one chosen operation on the effect held by a linked Daz_FxStore. The mode decides both
 * which child links exist and which effect call is made: CCI_CreateChildLinks lays out the links,
 * and CallChannel later reads them by the same positions. CallChannel checks the store, handles
 * creation itself and leaves the other modes to SetParameter. The channel's own float value
 * carries the result code, and the effect stays owned by the store.
 */
#include "Daz_FxOrder.h"

#include "DeviceChannels.h"
#include "Engine.h"
#include "Shared.Zurad.h"

Daz_FxOrder::Daz_FxOrder() {
  CE_SetSelf(this);
  SetChannelName("FxOrder");
  CCI_SetPrefix("FO_");
  // The first string is the name that IsCurrMode compares, the second the description that
  // CCI_SetMode takes. A name spelled differently in the rows of CCI_CreateChildLinks would leave
  // its mode without links.
  CCI_AddMode("Undefined", "Undefined");
  CCI_AddMode("Create", "effect :: create");
  CCI_AddMode("SetFloat", "constants :: set float");
  CCI_AddMode("SetVector", "constants :: set vector");
  CCI_AddMode("SetMatrix", "constants :: set matrix");
  CCI_AddMode("SetTexture", "constants :: set texture");
  CCI_AddMode("SetTechnique", "set technique [by name]");
}

void Daz_FxOrder::CCI_CreateChildLinks() {
  // Links and names of the previous mode are dropped first, since modes have different numbers of
  // links.
  SetChildCreationCount(0);
  _linkNames.clear();
  struct Row {
    const char* mode;
    const char* link2;  // null: none
    enum { None, Value, Vector, Matrix, Texture } kind;
  };
  static const Row rows[] = {
      {"Create", nullptr, Row::None},          {"SetFloat", "float", Row::Value},
      {"SetVector", "vector [xyz/rgb]", Row::Vector}, {"SetMatrix", "matrix", Row::Matrix},
      {"SetTexture", "texture", Row::Texture}, {"SetTechnique", nullptr, Row::None},
  };
  const Row* row = nullptr;
  for (const Row& r : rows)
    if (IsCurrMode(r.mode)) row = &r;
  if (!row) return;  // "Undefined" or a mode of no command: no links

  unsigned index = 0;
  auto link = [&](const GUID& type, const char* typeName, const char* name) {
    InitChildCreation(&_record);
    SetChildLinkName(index, name);
    CCI_CreateChildLink(type, typeName, index, &_record, name, 1, 1, 0);
  };
  // The order of these calls has to follow the Link enum: store 0, name 1, value 2, w 3.
  link(Daz_FxStore::TypeGuid(), "FxStore", "fx store");
  link(HostTypes::Text, "Text", IsCurrMode("Create") ? "effect file [*.fx]" : "name");
  switch (row->kind) {
    case Row::Value: link(HostTypes::Value, "Value", row->link2); break;
    case Row::Vector:
      link(HostTypes::ValueVector, "Value Vector", row->link2);
      link(HostTypes::Value, "Value", "float [w/a]");
      break;
    case Row::Matrix: link(HostTypes::Matrix, "Matrix", row->link2); break;
    case Row::Texture: link(HostTypes::Texture, "Texture", row->link2); break;
    case Row::None: break;
  }
}

void Daz_FxOrder::CallChannel() {
  R3o_Channel* linked = GetChild(StoreLink);
  // An empty link fails silently; a channel of another type is reported by the check.
  if (!linked || !VerifyLink(StoreLink, Daz_FxStore::TypeGuid())) {
    CCI_SetReturnValue(105);
    return;
  }
  // A matching type GUID does not prove the C++ class, so the cast is checked as well.
  auto* store = dynamic_cast<Daz_FxStore*>(linked);
  if (!store) {
    CCI_SetReturnValue(105);
    return;
  }
  // Creation comes before the effect check because it must work on a store that has no effect yet.
  if (IsCurrMode("Create")) {
    char* file = nullptr;
    if (!CE_GetStringPointer(&file, NameLink)) {
      CCI_SetReturnValue(105);
      return;
    }
    CCI_SetReturnValue(store->Ext_CreateEffect(file));
    return;
  }
  ID3DXEffect* effect = store->_effect;
  // Tested before any other link is read, so a store without an effect gives 1 even when the name
  // is missing too.
  if (!effect) {
    CCI_SetReturnValue(1);
    return;
  }
  if (IsCurrMode("Undefined")) return;
  SetParameter(effect);
}

bool Daz_FxOrder::SetParameter(ID3DXEffect* effect) {
  // A null message fails silently; the value becomes 105 either way.
  auto fail = [this](const char* message) {
    if (message) ShowDebugMessage(message, 1);
    CCI_SetReturnValue(105);
    return false;
  };
  // A text channel holding no text names nothing: refused like an unreadable link.
  char* name = nullptr;
  if (!CE_GetStringPointer(&name, NameLink) || !name) return fail(IsCurrMode("SetTechnique") ? nullptr : "Name");

  if (IsCurrMode("SetFloat")) {
    float value = 0.0f;
    if (!CE_GetValue(value, ValueLink)) return fail("Value");
    effect->SetFloat(name, value);
  } else if (IsCurrMode("SetVector")) {
    D3DXVECTOR3 xyz;
    float w = 0.0f;
    // Both links are read before the effect is touched, so a missing w leaves the old vector
    // whole.
    if (!CE_GetVector(xyz, ValueLink) || !CE_GetValue(w, WLink)) return fail(nullptr);
    const D3DXVECTOR4 vector(xyz.x, xyz.y, xyz.z, w);
    effect->SetVector(name, &vector);
  } else if (IsCurrMode("SetMatrix")) {
    D3DXMATRIX matrix;
    if (!CE_GetMatrix(matrix, ValueLink)) return fail(nullptr);
    effect->SetMatrix(name, &matrix);
  } else if (IsCurrMode("SetTexture")) {
    // The texture the linked channel holds, or none (which clears the parameter).
    R3o_Channel* linked = GetChild(ValueLink);
    if (!linked || !VerifyLink(ValueLink, HostTypes::Texture)) return fail(nullptr);
    auto* texture = dynamic_cast<Daz_DX8_Texture*>(linked);
    if (!texture) return fail(nullptr);
    effect->SetTexture(name, texture->GetTexture());
  } else if (IsCurrMode("SetTechnique")) {
    effect->SetTechnique(name);
  }
  return true;
}

// With Value as its base type, the command can stand where a Value channel is accepted, giving its
// result code as the number.
CHANNEL_PLUGIN_ENTRY(Daz_FxOrder, "FxOrder", Daz_FxOrder::TypeGuid(), HostTypes::Value)
