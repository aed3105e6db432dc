/*
 * Creates a crowd behaviour from the name on a text link and keeps it until that name changes.
 * GetBehaviour makes or returns it and refreshes its debug flag; LinkParameters then attaches
 * linked channels to its parameters as properties. CallChannel does only the first step, so
 * binding needs its own call. LiveBehaviour goes the other way and lets the crowd run a host
 * channel.
 */
#include "Behaviour.h"

#include <cstring>

#include "BuiltinChannels.h"
#include "CohortPick.h"
#include "ProseAttr.h"
#include "ScalarAttr.h"
#include "Shared.Zurad.h"
#include "TripletAttr.h"

const GUID& Daz_Behaviour::TypeGuid() {
  static const GUID guid = MakeGuid("884550B4-59F6-4651-A55A-0B96B7840D3E");
  return guid;
}

Daz_Behaviour::Daz_Behaviour() {
  SetChannelName("Behaviour");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Behaviour Name", "Text", HostTypes::Text, 0), LINK_NAME);
  SetChildCreateType(LinkRecordFor("Debug Render", "Value", HostTypes::Value, 1), LINK_DEBUG);
  ChildCreation parameters = LinkRecordFor("Parameters", "Any", HostTypes::AnyType, -1);
  parameters.acceptedType.baseGuid = HostTypes::AnyType;
  SetChildCreateType(parameters, LINK_PARAMETERS);
}

Daz_Behaviour::~Daz_Behaviour() = default;

void Daz_Behaviour::CallChannel() { GetBehaviour(); }

void Daz_Behaviour::DoDependencyInit(R3o_List* list) { AddDLLDepend("Crowd.dll", list); }

// Recreates the behaviour when the name differs from the one it was made from, and tries again on
// each call while it is null. The result refers to the member, so a later call can change what it
// points to. Bindings belong to the old object, so LinkParameters must run again after a name
// change.
const Util::RefCountPtr<Crowd::Behaviour>& Daz_Behaviour::GetBehaviour() {
  Daz_StringChannel* text = dynamic_cast<Daz_StringChannel*>(GetChildFromLinkPosition(LINK_NAME, 0));
  const char* name = text && text->GetString() ? text->GetString() : "";
  if (behaviour.IsNull() || madeFrom != name) {
    madeFrom = name;
    behaviour = Crowd::ContextManager::CreateBehaviour(Util::String(name));
  }
  Daz_FloatChannel* debug = dynamic_cast<Daz_FloatChannel*>(GetChildFromLinkPosition(LINK_DEBUG, 0));
  // Set on every call, so the flag follows the channel; a missing channel or a value of 0 turns it
  // off.
  if (!behaviour.IsNull()) behaviour->SetDebugRenderEnabled(debug && debug->GetFloat() != 0.0f);
  return behaviour;
}

namespace {

// The property comes from the channel itself; a channel of none of these four types yields NIL.
Util::RefCountPtr<Crowd::Property> PropertyOfChannel(R3o_Channel* c) {
  if (auto* value = dynamic_cast<ScalarAttr*>(c)) return value->GetPropertyForBehaviourParam();
  if (auto* vector = dynamic_cast<TripletAttr*>(c)) return vector->GetPropertyForBehaviourParam();
  if (auto* text = dynamic_cast<ProseAttr*>(c)) return text->GetPropertyForBehaviourParam();
  if (auto* pick = dynamic_cast<Daz_CohortPick*>(c)) return pick->GetPropertyForBehaviourParam();
  return Crowd::Property::NIL;
}

}  // namespace

// For each bound parameter, walks the linked channels in order and takes the first whose name
// matches exactly and which gives a property. Later channels of the same name are then ignored.
void Daz_Behaviour::LinkParameters() {
  const Util::RefCountPtr<Crowd::Behaviour>& b = GetBehaviour();
  if (b.IsNull()) return;
  const std::vector<Crowd::Parameter*>& parameters = b->GetParameterInterface();
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Crowd::Parameter& parameter = *parameters[i];
    if (parameter.GetOwner() != Crowd::OWNER_BOUND) continue;
    for (int p = 0; p < GetChildLinkPositionCount(LINK_PARAMETERS); ++p) {
      R3o_Channel* c = GetChildFromLinkPosition(LINK_PARAMETERS, p);
      if (!c || std::strcmp(c->GetChannelName(), parameter.GetName().GetText()) != 0) continue;
      Util::RefCountPtr<Crowd::Property> property;
      Daz_Behaviour* other = dynamic_cast<Daz_Behaviour*>(c);
      if (parameter.GetPropertyType() == Crowd::TYPE_BEHAVIOUR && other) {
        Util::RefCountPtr<Crowd::BehaviourProperty> held(new Crowd::BehaviourProperty(parameter.GetName()));
        // The other behaviour is created here if need be, but its own parameters are not linked by
        // this call.
        held->SetBehaviour(other->GetBehaviour());
        property = held;
      } else if (!other) {
        property = PropertyOfChannel(c);
      }
      if (property.IsNull()) continue;
      // The index is the place in the full parameter list, which also counts the parameters
      // skipped above.
      b->BindParameterProperty(static_cast<int>(i), property);
      break;
    }
  }
}

LiveBehaviour::LiveBehaviour(R3o_Channel* linked, R3o_Channel* owner, int linkIndex, int position)
    : linked(linked), owner(owner), linkIndex(linkIndex), position(position) {
  SetBehaviourName("LiveBehaviour");
}

void LiveBehaviour::ProcessMembers(std::vector<Crowd::Member>&, Crowd::Member&) {
  if (!owner) return;
  // Looks the channel up through the owner on each run and not through the stored linked pointer,
  // so a replaced child is picked up.
  if (R3o_Channel* c = owner->GetChildFromLinkPosition(linkIndex, position)) c->CallChannel();
}

CHANNEL_PLUGIN_ENTRY(Daz_Behaviour, "Behaviour", Daz_Behaviour::TypeGuid(), Daz_Behaviour::TypeGuid())
