/*
 * Carries out one of four commands on a seagull agent each time the channel's value is read.
 * GetFloat finds the agent through the CoreRef on link 0, then either writes agent data to the
 * child on link 1 or sets an agent flag from it. Its endings go through End, which stores the
 * result as the channel's own value and returns it: 0 when done, 105 for a link error, 106 when
 * the reference leads to no seagull. GetFloat uses fixed link numbers, so they must match the
 * order in which InitializeModes creates the links.
 */
#include "Daz_GullFlock.h"

#include "AIAgentSeagull.h"
#include "CoreEngine.h"
#include "PluginExport.h"

namespace {
constexpr float kDone = 0.0f;
constexpr float kLinkError = 105.0f;
constexpr float kInvalidAgent = 106.0f;
}  // namespace

Daz_GullFlock::Daz_GullFlock() {
  SetChannelName("GullFlock");
  SetNamePrefix("GullFlock_");
  SetCurrentMode(GetStateOfSeagull);
}

void Daz_GullFlock::InitializeModes() {
  const GUID ref = Daz_CoreRef::TypeGuid();
  InitMode(GetStateOfSeagull);
  CreateLink(ref, "CoreRef", "AgentRef", 1, false);
  CreateValueLink("State", 1, false);
  AddMode(GetStateOfSeagull, "GetStateOfSeagull", "GetStateOfSeagull");
  InitMode(SetCurrentAnimationDone);
  CreateLink(ref, "CoreRef", "AgentRef", 1, false);
  CreateValueLink("IsCurrentAnimationDone? (0/1)", 1, false);
  AddMode(SetCurrentAnimationDone, "SetCurrentAnimationDone", "SetCurrentAnimationDone");
  InitMode(GetFollowingPoint);
  CreateLink(ref, "CoreRef", "AgentRef", 1, false);
  CreateVectorLink("FollowingPoint", 1, false);
  AddMode(GetFollowingPoint, "GetFollowingPoint", "GetFollowingPoint");
  InitMode(IsSelected);
  CreateLink(ref, "CoreRef", "AgentRef", 1, false);
  CreateValueLink("Is Selected?", 1, false);
  AddMode(IsSelected, "IsSelected", "isSelected");
}

void Daz_GullFlock::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

float Daz_GullFlock::End(float result) {
  SetFloat(result);
  return result;
}

float Daz_GullFlock::LinkError(unsigned link) {
  ERRLOG(GetPrefixedMessage(GetChildLinkErrorText(link)));
  return End(kLinkError);
}

// No once-per-pass test: every read does the mode's work.
float Daz_GullFlock::GetFloat() {
  const unsigned mode = GetCurrentMode();
  if (mode > IsSelected) return End(kDone);
  R3o_Channel* child = GetChild(0);
  if (!child) return LinkError(0);
  auto* ref = dynamic_cast<Daz_CoreRef*>(child);
  // An empty CoreRef, an entity of another kind and a child that is no CoreRef all give null here,
  // and so 106, not 105.
  auto* agent = ref ? dynamic_cast<AIAgentSeagull*>(ref->GetRef()) : nullptr;
  if (!agent) {
    ERRLOG(GetPrefixedMessage(GetChildLinkInvalidText(0)));
    return End(kInvalidAgent);
  }
  bool flag = false;
  switch (mode) {
    case GetStateOfSeagull:
      if (!CE_SetValue(agent->state, 1)) return LinkError(1);
      break;
    case SetCurrentAnimationDone:
      if (!CE_GetValue(flag, 1u)) return LinkError(1);
      agent->currentAnimationDone = flag;
      break;
    case GetFollowingPoint:
      if (!CE_SetVector(PelmMathLib::Vec3(agent->followingPointX, agent->followingPointY, agent->followingPointZ), 1))
        return LinkError(1);
      break;
    // Only IsSelected gets here, since higher modes have ended above.
    default:
      if (!CE_GetValue(flag, 1u)) return LinkError(1);
      agent->selected = flag;
      break;
  }
  return End(kDone);
}

CHANNEL_PLUGIN_ENTRY(Daz_GullFlock, "GullFlock", Daz_GullFlock::TypeGuid(), Daz_GullFlock::TypeGuid())
