/*
 * Turns a read of the channel's float into a status: 0 for done, 105 for no child on link 0, 106
 * for a child that leads to no head. GetFloat runs the current mode on the first read of a render
 * pass, and HandOutHead follows link 0 to the head and puts it in the reference on link 1. Results
 * leave GetFloat through End, so the stored value and the returned one agree.
 */
#include "Daz_AvatarBridge.h"

#include "CoreEngine.h"
#include "VirtualHuman.h"

namespace {
constexpr float kDone = 0.0f;
constexpr float kLinkError = 105.0f;
constexpr float kInvalidLink = 106.0f;
}  // namespace

Daz_AvatarBridge::Daz_AvatarBridge() {
  SetChannelName("AvatarBridge");
  SetNamePrefix("AvatarBridge_");
  SetCurrentMode(GetHeadEntity);
}

// Out of line: the mode table's live count is this library's.
Daz_AvatarBridge::~Daz_AvatarBridge() = default;

// Creation order gives the link index: HandOutHead reads child 0 as the human and child 1 as the
// output.
void Daz_AvatarBridge::InitializeModes() {
  const GUID ref = Daz_CoreRef::TypeGuid();
  InitMode(GetHeadEntity);
  CreateLink(ref, "CoreRef", "VirtualHumanRef", 1, false);
  CreateLink(ref, "CoreRef", "[out] WorldEntity", 1, false);
  AddMode(GetHeadEntity, "GetHeadEntity", "get the head entity");
  InitMode(GetOvisAgent);
  CreateLink(ref, "CoreRef", "VirtualHumanRef", 1, false);
  CreateLink(ref, "CoreRef", "[out] OvisAgentRef", 1, false);
  AddMode(GetOvisAgent, "GetOvisAgent", "get the ovis agent");
}

void Daz_AvatarBridge::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  AddDLLDepend("PersonaEngine.dll", list);
  AddDLLDepend("Ovis.dll", list);
  Core::CoreEngine::DoDependencyInit(this, list);
}

float Daz_AvatarBridge::End(float result) {
  SetFloat(result);
  return result;
}

float Daz_AvatarBridge::HandOutHead() {
  R3o_Channel* child = GetChild(0);
  if (!child) {
    ERRLOG(GetPrefixedMessage(GetChildLinkErrorText(0)));
    return kLinkError;
  }
  // Another kind of channel on the input counts as an invalid link.
  auto* ref = LinkedChannelAs<Daz_CoreRef>(child, Daz_CoreRef::TypeGuid());
  // A reference that is empty or holds something other than a VirtualHuman gives null here and
  // ends as 106.
  auto* human = ref ? dynamic_cast<PersonaEngine::Entities::VirtualHuman*>(ref->GetRef()) : nullptr;
  Core::WorldEntity* head = human ? human->GetHeadEntity() : nullptr;
  if (!head) {
    ERRLOG(GetPrefixedMessage(GetChildLinkInvalidText(0)));
    return kInvalidLink;
  }
  // Without a reference channel on the out-link there is nowhere to store it.
  if (auto* out = LinkedChannelAs<Daz_CoreRef>(GetChild(1), Daz_CoreRef::TypeGuid())) out->SetRef(head);
  return kDone;
}

float Daz_AvatarBridge::GetFloat() {
  // A repeated read in the same pass stores 0, even over a 106 from the first read.
  if (!CheckRenderCount()) return End(kDone);
  switch (GetCurrentMode()) {
    case GetHeadEntity: return End(HandOutHead());
    case GetOvisAgent: return End(kDone);
    default:
      ERRLOG("AvatarBridge.ModeNotRecognized");
      return End(kDone);
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_AvatarBridge, "AvatarBridge", Daz_AvatarBridge::TypeGuid(), HostTypes::Value)
