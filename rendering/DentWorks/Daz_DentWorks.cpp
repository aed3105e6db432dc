/*
 * Turns an impact reported on the links into damage on a linked mesh. While the link for used
 * vertices reads 0, CallChannel enlarges the mesh arrays; otherwise it runs ApplyDamage. That
 * copies the settings from the links into members, takes the impact strength from Initialize and
 * gathers one list of affected vertices for the dent, alpha and hole steps. These steps also share
 * pObjectData and the collision position, so their order matters. At the end the list goes to
 * UpdateGPUBuffer and the new counts go back to the links.
 */
#include "Daz_DentWorks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Defines/FloatToInt.h"
#include "LinkTable.h"

using CoreFramework::FloatToInt;

// ApplyDamage and ApplyHoleDamage pass sizes from this group to reserve; they are starting
// capacities, not limits, since the vectors grow past them.
const int Daz_DentWorks::iDefaultChangedVertexes = 500;
const int Daz_DentWorks::iDefaultVertexInRange = 500;
const int Daz_DentWorks::iDefaultNewVertexes = 500;
const int Daz_DentWorks::iDefaultNewIndexes = 1500;
const int Daz_DentWorks::iDefaultIndexesInRange = 1500;
const int Daz_DentWorks::iMassShore = 3000000;
const int Daz_DentWorks::iDefaultImpactDivider = 5000;

namespace {

// A row's place is its link number. The enum below repeats the order, and IncreaseVertexBufferSize
// and ClearDamage use bare numbers such as 2, 22 and 28, so a row put in the middle would shift
// them all.
const LinkDeclaration kLinks[29] = {
    {"Collision position", "Value Vector", &HostTypes::ValueVector},
    {"Collision normal", "Value Vector", &HostTypes::ValueVector},
    {"Object Data", "3D ObjectData", &HostTypes::ObjectData},
    {"Mass Body 1", "Value", &HostTypes::Value},
    {"Mass Body 2", "Value", &HostTypes::Value},
    {"Max Impact Speed", "Value", &HostTypes::Value},
    {"Apply Dents? (0/1)", "Value", &HostTypes::Value},
    {"Apply Alpha Damage? (0/1)", "Value", &HostTypes::Value},
    {"Apply Holes? (0/1)", "Value", &HostTypes::Value},
    {"Number of passes (0-2)", "Value", &HostTypes::Value},
    {"Impact factor", "Value", &HostTypes::Value},
    {"Impact radius factor", "Value", &HostTypes::Value},
    {"Dent radius factor", "Value", &HostTypes::Value},
    {"Dent factor", "Value", &HostTypes::Value},
    {"Dent angle (0-1)", "Value", &HostTypes::Value},
    {"Max dent", "Value", &HostTypes::Value},
    {"Vertex multiplier", "Value", &HostTypes::Value},
    {"Index multiplier", "Value", &HostTypes::Value},
    {"Alpha damage value (0-255)", "Value", &HostTypes::Value},
    {"Min triangle size", "Value", &HostTypes::Value},
    {"Hole treshold", "Value", &HostTypes::Value},
    {"Min red value (0-255)", "Value", &HostTypes::Value},
    {"Current vertexes used", "Value", &HostTypes::Value},
    {"Current indexes used", "Value", &HostTypes::Value},
    {"Cumulative Collision Impact", "Value", &HostTypes::Value},
    {"Cumulative holes under water", "Value", &HostTypes::Value},
    {"Collision radius - debug", "Value", &HostTypes::Value},
    {"New collision position - debug", "Value Vector", &HostTypes::ValueVector},
    {"Original Object Data - debug", "3D ObjectData", &HostTypes::ObjectData},
};

enum Link {
  kPosition = 0, kNormal, kObject, kMass1, kMass2, kSpeed, kDents, kAlpha, kHoles, kPasses, kImpactFactor,
  kRadiusFactor, kDentRadiusFactor, kDentFactor, kDentAngle, kMaxDent, kVertexMultiplier, kIndexMultiplier,
  kAlphaValue, kMinTriangle, kHoleThreshold, kMinRed, kVertexesUsed, kIndexesUsed, kImpactSum, kHoleSum,
  kRadiusOut, kPositionOut, kOriginal
};

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Daz_DentWorks::Daz_DentWorks() {
  SetChannelName("DentWorks");
  SetChildCreationCount(1);
  // The 29 must match the length of kLinks and the last enum value plus one.
  DeclareLinkTable(this, kLinks, 29, true);
}

Daz_DentWorks::~Daz_DentWorks() = default;

// No member is stored here; ApplyDamage reads its settings afresh from the links on each run.
bool Daz_DentWorks::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool Daz_DentWorks::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void Daz_DentWorks::DoDependencyInit(R3o_List*) {}

// Without a channel of the right type the result is 0, which for a switch means off.
float Daz_DentWorks::LinkFloat(int link) {
  auto* value = LinkedChannelAs<Daz_FloatChannel>(GetChild(link), HostTypes::Value);
  return value ? value->GetFloat() : 0.0f;
}

void Daz_DentWorks::SetLinkFloat(int link, float value) {
  if (auto* channel = LinkedChannelAs<Daz_FloatChannel>(GetChild(link), HostTypes::Value)) channel->SetFloat(value);
}

D3DXVECTOR3 Daz_DentWorks::LinkVector(int link) {
  auto* vector = LinkedChannelAs<Daz_VectorChannel>(GetChild(link), HostTypes::ValueVector);
  return vector ? vector->GetVector() : D3DXVECTOR3(0, 0, 0);
}

Daz_DX8_ObjectDataChannel* Daz_DentWorks::LinkObject(int link) {
  return LinkedChannelAs<Daz_DX8_ObjectDataChannel>(GetChild(link), HostTypes::ObjectData);
}

// Prefers the 32-bit array. The fallback 0 is also a valid vertex number, so a caller cannot tell
// a failed read from a real 0.
DWORD Daz_DentWorks::IndexAt(int position) {
  if (!pObjectData || position < 0 || position >= pObjectData->GetIndexCount()) return 0;
  if (const uint32_t* wide = pObjectData->GetIndices32()) return wide[position];
  if (const uint16_t* narrow = pObjectData->GetIndices16()) return narrow[position];
  return 0;
}

// The clamp keeps a negative count from turning into a huge unsigned one. The bound is the size of
// the arrays, spare vertices included, not iVertexesUsed.
bool Daz_DentWorks::ValidVertex(DWORD vertex) {
  return pObjectData && vertex < static_cast<DWORD>(std::max(0, pObjectData->GetVertexCount()));
}

// The multipliers are read here because IncreaseVertexBufferSize takes them from the members. The
// call that enlarges the arrays applies no impact.
void Daz_DentWorks::CallChannel() {
  if (!GetChild(kVertexMultiplier) || !GetChild(kIndexMultiplier) || !GetChild(kVertexesUsed)) return;
  fVertexMultiplier = LinkFloat(kVertexMultiplier);
  fIndexMultiplier = LinkFloat(kIndexMultiplier);
  if (LinkFloat(kVertexesUsed) == 0.0f)
    IncreaseVertexBufferSize();
  else
    ApplyDamage();
}

void Daz_DentWorks::ApplyDamage() {
  // One empty link is enough to stop the run, even one that only carries debug output.
  for (int i = 0; i < GetChildCount(); ++i)
    if (!GetChild(i)) return;
  std::vector<int> affected;
  affected.reserve(iDefaultChangedVertexes);

  pObjectData = LinkObject(kObject);
  if (!pObjectData) return;
  bApplyDents = FloatToInt(LinkFloat(kDents)) != 0;
  bApplyAlphaDamage = FloatToInt(LinkFloat(kAlpha)) != 0;
  bApplyHoles = FloatToInt(LinkFloat(kHoles)) != 0;
  iNumberOfPasses = FloatToInt(LinkFloat(kPasses));
  fImpactFactor = LinkFloat(kImpactFactor);
  fImpactRadiusFactor = LinkFloat(kRadiusFactor);
  fDentRadiusFactor = LinkFloat(kDentRadiusFactor);
  fDentFactor = LinkFloat(kDentFactor);
  fDentAngle = LinkFloat(kDentAngle);
  fMaxDent = LinkFloat(kMaxDent);
  iAlphaDamageValue = FloatToInt(LinkFloat(kAlphaValue));
  fMinTriangleSize = LinkFloat(kMinTriangle);
  fHoleThreshold = LinkFloat(kHoleThreshold);
  iMinRedValue = FloatToInt(LinkFloat(kMinRed));

  // Leaves before Initialize, so the cumulative impact stays unchanged.
  if (!bApplyDents && !bApplyAlphaDamage && !bApplyHoles) {
    ShowDebugMessage("Alpha & Dent & Hole = 0 -> no damage applied", 0);
    return;
  }

  const float impact = Initialize();
  SetLinkFloat(kImpactSum, LinkFloat(kImpactSum) + impact);
  if (impact == 0.0f) return;

  // With impact 2, radius factor 0.5 and dent radius factor 3, the hole radius is 1 and the dent
  // radius 3.
  const float radius = impact * fImpactRadiusFactor;
  const float dentRadius = radius * fDentRadiusFactor;
  const D3DXVECTOR3 dent = (impact * fDentFactor) * vCollisionNormal;
  // A not-a-number or infinite radius or dent would spread into every vertex it touches.
  if (!std::isfinite(radius) || !std::isfinite(dentRadius) || !Finite(dent)) return;

  bool holes = bApplyHoles;
  if (radius < fHoleThreshold) {
    holes = false;
  } else if (vCollisionPosition.y < 0.0f) {
    SetLinkFloat(kHoleSum, LinkFloat(kHoleSum) + radius);
  }

  SearchVertexesInRange(dentRadius, affected);
  // With no vertex in range one is added; it is taken to be the last one in use, hence
  // iVertexesUsed - 1.
  if (affected.empty()) {
    if (!AddVertex()) return;
    affected.push_back(iVertexesUsed - 1);
  }
  if (bApplyDents && fDentFactor != 0.0f) {
    const float moved = ApplyDentDamage(dent, dentRadius, affected);
    // Follows the surface by the largest vertex move, so that ApplyHoleDamage measures from the
    // dented place: a move of 0.3 along (0, -1, 0) lowers y by 0.3.
    vCollisionPosition += moved * vCollisionNormal;
  }
  if (auto* out = LinkedChannelAs<Daz_VectorChannel>(GetChild(kPositionOut), HostTypes::ValueVector))
    out->SetVector(vCollisionPosition);
  // Runs before the hole step, whose new vertices average the colours of old ones and so take over
  // the masked alpha.
  if (bApplyAlphaDamage) ApplyAlphaDamage(affected);
  if (holes) ApplyHoleDamage(radius, affected);
  pObjectData->SetTimeStamp();
  // Comes after the hole step because that appends its new vertices to the list.
  UpdateGPUBuffer(affected);
  SetLinkFloat(kIndexesUsed, static_cast<float>(iIndexesUsed));
  SetLinkFloat(kVertexesUsed, static_cast<float>(iVertexesUsed));
  SetLinkFloat(kRadiusOut, radius);
}

CHANNEL_PLUGIN_ENTRY(Daz_DentWorks, "DentWorks", Daz_DentWorks::TypeGuid(), Daz_DentWorks::TypeGuid())
