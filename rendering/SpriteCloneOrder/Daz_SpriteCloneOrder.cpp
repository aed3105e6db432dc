/*
 * Turns one selected command into a call on a linked billboard channel. The constructor registers
 * the command names, CCI_CreateChildLinks builds the links that the current command needs, and
 * CallChannel reads those links by position and passes their values on. The two methods share no
 * table, so the link order in one and the indices in the other have to change together.
 */
#include "Daz_SpriteCloneOrder.h"

#include <cstring>

#include "Daz_SpriteClones.h"
#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "Shared.Zurad.h"

namespace {

const GUID kSpriteCloneOrderType = {0x6CCD9404, 0x2452, 0x4484, {0xB0, 0x8F, 0xD9, 0xE6, 0xFA, 0x91, 0xC8, 0x65}};
// The longest layout, a sprite add or update, uses six links, 0 to 5, so ten slots hold the
// children of any layout built here.
constexpr int kReboundLinks = 10;

Daz_FloatChannel* ValueAt(R3o_Channel* self, int link) {
  return LinkedChannelAs<Daz_FloatChannel>(self->GetChild(link), HostTypes::Value);
}
Daz_VectorChannel* VectorAt(R3o_Channel* self, int link) {
  return LinkedChannelAs<Daz_VectorChannel>(self->GetChild(link), HostTypes::ValueVector);
}
Daz_MatrixChannel* MatrixAt(R3o_Channel* self, int link) {
  return LinkedChannelAs<Daz_MatrixChannel>(self->GetChild(link), HostTypes::Matrix);
}

}  // namespace

const GUID& Daz_SpriteCloneOrder::TypeGuid() { return kSpriteCloneOrderType; }

Daz_SpriteCloneOrder::Daz_SpriteCloneOrder() {
  SetChannelName("SpriteCloneOrder");
  CCI_SetPrefix("SC_");
  // The first string is the key that the other methods test. Parts of it carry meaning too:
  // "Static" picks the static buffer, a final "PS" the sprite buffer, and the prefixes SetSize,
  // GetSize, GetUsage and Reset the operation, so a renamed key can change what a command does.
  const char* modes[][2] = {
      {"Undefined", "Undefined"},
      {"AddDynamic", "Dynamic Buffer - Add Billboard"},
      {"SetSizeDynamic", "Dynamic Buffer - Set Size"},
      {"GetSizeDynamic", "Dynamic Buffer - Get Size"},
      {"GetUsageDynamic", "Dynamic Buffer - Get Usage"},
      {"ResetDynamic", "Dynamic Buffer - Reset Content"},
      {"AddDynamicPS", "Dynamic Buffer PS - Add BillBoard"},
      {"SetSizeDynamicPS", "Dynamic Buffer PS - Set Size"},
      {"GetSizeDynamicPS", "Dynamic Buffer PS - Get Size"},
      {"GetUsageDynamicPS", "Dynamic Buffer PS - Get Usage"},
      {"ResetDynamicPS", "Dynamic Buffer PS - Reset Content"},
      {"AddStatic", "Static Buffer - Add BillBoard"},
      {"UpdateStatic", "Static Buffer - Update Billboard"},
      {"SetSizeStatic", "Static Buffer - Set Size"},
      {"GetSizeStatic", "Static Buffer - Get Size"},
      {"GetUsageStatic", "Static Buffer - Get Usage"},
      {"ResetStatic", "Static Buffer - Reset Content"},
      {"AddStaticPS", "Static Buffer PS - Add BillBoard"},
      {"UpdateStaticPS", "Static Buffer PS - Update Billboard"},
      {"SetSizeStaticPS", "Static Buffer PS - Set Size"},
      {"GetSizeStaticPS", "Static Buffer PS - Get Size"},
      {"GetUsageStaticPS", "Static Buffer PS - Get Usage"},
      {"ResetStaticPS", "Static Buffer PS - Reset Content"},
  };
  for (const auto& mode : modes) CCI_AddMode(mode[0], mode[1]);
}

void Daz_SpriteCloneOrder::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_SpriteClones::TypeGuid(), list); }

// Alpha lands in the top byte, then red, green and blue. For rgb (1, 0.5, 0) and alpha 1 the parts
// are 255, 255, 127 and 0, so the result is 0xFFFF7F00.
uint32_t Daz_SpriteCloneOrder::PackColour(const D3DXVECTOR3& rgb, float alpha) {
  const uint32_t a = static_cast<uint32_t>(CoreFramework::FloatToInt(alpha * 255.0f));
  const uint32_t r = static_cast<uint32_t>(CoreFramework::FloatToInt(rgb.x * 255.0f));
  const uint32_t g = static_cast<uint32_t>(CoreFramework::FloatToInt(rgb.y * 255.0f));
  const uint32_t b = static_cast<uint32_t>(CoreFramework::FloatToInt(rgb.z * 255.0f));
  return ((a << 8 | r) << 8 | g) << 8 | b;
}

// Rebuilds the link list for the current command. Children are carried over by position, not by
// meaning: once the new links exist, each old child goes back to its own index if that link is
// still empty and accepts it.
void Daz_SpriteCloneOrder::CCI_CreateChildLinks() {
  // The children of the first links, to bind again where the new command's link takes them.
  R3o_Channel* old[kReboundLinks] = {};
  for (int i = 0; i < kReboundLinks && i < GetChildCount(); ++i) old[i] = GetChild(i);
  SetChildCreationCount(0);
  if (IsCurrMode("")) return;
  unsigned index = 0;
  // The argument is 1 for a link the command reads and 0 for one that is meant to receive a
  // result.
  auto link = [&](const GUID& type, const char* typeName, const char* name, int argument) {
    // Children the link had before are kept only when this link takes their type.
    if (index < kExistingLinkCount && _existingLinks[index])
      for (const LinkSlot& slot : _existingLinks[index]->slots)
        if (slot.channel && !(type == HostTypes::AnyType || ChannelBaseGuidMatch(slot.channel, type) ||
                              (slot.channel->GetChannelType() && slot.channel->GetChannelType()->typeGuid == type)))
          _existingLinks[index] = nullptr;
    InitChildCreation(&_record);
    _record.argument = argument;
    CCI_CreateChildLink(type, typeName, index, &_record, name, 1, 0, 0);
  };
  link(Daz_SpriteClones::TypeGuid(), "SpriteClones", "sprite clones", 1);
  // Add and update share their inputs and differ in the last link: an add reports the slot it
  // used, an update is told which slot to change.
  const bool addQuad = IsCurrMode("AddDynamic") || IsCurrMode("AddStatic");
  const bool addSprite = IsCurrMode("AddDynamicPS") || IsCurrMode("AddStaticPS");
  if (addQuad || IsCurrMode("UpdateStatic")) {
    link(HostTypes::Matrix, "Matrix", "matrix", 1);
    link(HostTypes::ValueVector, "Value Vector", "rgb", 1);
    link(HostTypes::Value, "Value", "alpha", 1);
    if (addQuad)
      link(HostTypes::Value, "Value", "[out] index", 0);
    else
      link(HostTypes::Value, "Value", "target index", 1);
  } else if (addSprite || IsCurrMode("UpdateStaticPS")) {
    // Sprites have a position and a size in place of the matrix, so rgb, alpha and index move one
    // place up, to links 3, 4 and 5.
    link(HostTypes::ValueVector, "Value Vector", "position", 1);
    link(HostTypes::Value, "Value", "size", 1);
    link(HostTypes::ValueVector, "Value Vector", "rgb", 1);
    link(HostTypes::Value, "Value", "alpha", 1);
    if (addSprite)
      link(HostTypes::Value, "Value", "[out] index", 0);
    else
      link(HostTypes::Value, "Value", "target index", 1);
  } else if (std::strncmp(GetCurrModeName(), "SetSize", 7) == 0) {
    link(HostTypes::Value, "Value", "size", 1);
  } else if (std::strncmp(GetCurrModeName(), "GetSize", 7) == 0) {
    link(HostTypes::Value, "Value", "size", 0);
  } else if (std::strncmp(GetCurrModeName(), "GetUsage", 8) == 0) {
    link(HostTypes::Value, "Value", "usage", 0);
  }
  // Only where the new link accepts it: a matrix must not land on a value link.
  for (int i = 0; i < kReboundLinks && i < GetChildCount(); ++i)
    if (old[i] && !GetChild(i) && AcceptsChild(i, old[i])) SetChild(old[i], i);
}

// Runs the current command once. A missing target channel or required input ends the call without
// an error and leaves the output link untouched.
void Daz_SpriteCloneOrder::CallChannel() {
  auto* clones = LinkedChannelAs<Daz_SpriteClones>(GetChild(0), Daz_SpriteClones::TypeGuid());
  if (!clones || IsCurrMode("Undefined")) return;
  const std::string mode = GetCurrModeName();
  const bool isStatic = mode.find("Static") != std::string::npos;
  const int dynamic = isStatic ? 0 : 1;
  const bool sprites = mode.size() > 2 && mode.compare(mode.size() - 2, 2, "PS") == 0;

  if (mode == "AddDynamic" || mode == "AddStatic") {
    auto* matrix = MatrixAt(this, 1);
    auto* rgb = VectorAt(this, 2);
    auto* alpha = ValueAt(this, 3);
    // An add needs all three inputs because a new slot has no earlier values to keep.
    if (!matrix || !rgb || !alpha) return;
    const int index = clones->Ext_AddBillboard(dynamic, matrix->GetMatrix(), PackColour(rgb->GetVector(), alpha->GetFloat()));
    // The output link is optional. When the buffer is full it receives -1, since the result is
    // passed on unchecked.
    if (auto* out = ValueAt(this, 4)) out->SetFloat(static_cast<float>(index));
  } else if (mode == "AddDynamicPS" || mode == "AddStaticPS") {
    auto* position = VectorAt(this, 1);
    auto* size = ValueAt(this, 2);
    auto* rgb = VectorAt(this, 3);
    auto* alpha = ValueAt(this, 4);
    if (!position || !size || !rgb || !alpha) return;
    const float s = size->GetFloat();
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(s > 0.0f)) return;
    const int index =
        clones->Ext_AddBillboardPS(dynamic, position->GetVector(), s, PackColour(rgb->GetVector(), alpha->GetFloat()));
    if (auto* out = ValueAt(this, 5)) out->SetFloat(static_cast<float>(index));
  } else if (mode == "UpdateStatic") {
    auto* target = ValueAt(this, 4);
    if (!target) return;
    D3DXMATRIX matrix;
    D3DXVECTOR3 rgb;
    float alpha = 0;
    auto* m = MatrixAt(this, 1);
    auto* c = VectorAt(this, 2);
    auto* a = ValueAt(this, 3);
    if (m) matrix = m->GetMatrix();
    // Scaled here because the update overload with separate rgb and alpha takes them in 0..255; a
    // part of 0.5 goes on as 127.5.
    if (c) rgb = c->GetVector() * 255.0f;
    if (a) alpha = a->GetFloat() * 255.0f;
    const float t = target->GetFloat();
    // A negative target becomes slot 0, so -3 changes the first billboard.
    const unsigned index = t < 0 ? 0u : static_cast<unsigned>(CoreFramework::FloatToDword(t));
    // A null pointer stands for an empty link, and the billboard keeps that value: with only alpha
    // linked, its place and rgb stay as they were.
    clones->Ext_UpdateBillboard(0, m ? &matrix : nullptr, c ? &rgb : nullptr, a ? &alpha : nullptr, index);
  } else if (mode == "UpdateStaticPS") {
    D3DXVECTOR3 position, rgb;
    float size = 0, alpha = 0;
    auto* p = VectorAt(this, 1);
    auto* s = ValueAt(this, 2);
    auto* c = VectorAt(this, 3);
    auto* a = ValueAt(this, 4);
    if (p) position = p->GetVector();
    if (s) {
      size = s->GetFloat();
      // A linked size that is not positive drops the whole update, position and colour included.
      if (!(size > 0.0f)) return;
    }
    if (c) rgb = c->GetVector() * 255.0f;
    if (a) alpha = a->GetFloat() * 255.0f;
    // The target is optional here, unlike for UpdateStatic: an empty link means slot 0.
    auto* target = ValueAt(this, 5);
    // Not clamped: a negative index goes through as its 32-bit pattern and is refused.
    const unsigned index = target ? CoreFramework::FloatToDword(target->GetFloat()) : 0u;
    clones->Ext_UpdateBillboardPS(0, p ? &position : nullptr, s ? &size : nullptr, c ? &rgb : nullptr,
                                  a ? &alpha : nullptr, index);
  } else if (mode.compare(0, 7, "SetSize") == 0) {
    auto* size = ValueAt(this, 1);
    // Sizes below 1 and NaN are refused, so this command cannot ask for an empty buffer.
    if (!size || !(size->GetFloat() >= 1.0f)) return;
    const unsigned n = CoreFramework::FloatToDword(size->GetFloat());
    // An accepted size also empties the buffer, so billboards have to be added again afterwards.
    sprites ? clones->Ext_SetSizePS(dynamic, n) : clones->Ext_SetSize(dynamic, n);
  } else if (mode.compare(0, 7, "GetSize") == 0 || mode.compare(0, 8, "GetUsage") == 0) {
    if (auto* out = ValueAt(this, 1)) out->SetFloat(-1.0f);
  } else if (mode.compare(0, 5, "Reset") == 0) {
    sprites ? clones->Ext_ResetBufferPS(dynamic) : clones->Ext_ResetBuffer(dynamic);
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_SpriteCloneOrder, "SpriteCloneOrder", Daz_SpriteCloneOrder::TypeGuid(),
                     Daz_SpriteCloneOrder::TypeGuid())
