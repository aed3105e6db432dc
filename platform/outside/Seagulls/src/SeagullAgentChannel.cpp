// "Seagull Agent": a scene's stand-in of the agent simulation. It owns one agent, takes the
// agent's state and following point from its links, points its reference channel at the
// agent, and shows the agent's flags as its value (1 animation done, + 2 selected).
#include <new>

#include "AIAgentSeagull.h"
#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "Defines/FloatToInt.h"
#include "PluginExport.h"

class SeagullAgentChannel;
CHANNEL_CLASS_NAME(SeagullAgentChannel);

static const GUID kSeagullAgentType = {0x5E0A6C21, 0x7B3D, 0x4F19, {0x9C, 0x4E, 0x2A, 0x8D, 0x61, 0xF0, 0xB7, 0xC3}};

class SeagullAgentChannel : public Daz_FloatChannel, public ChannelExtension<SeagullAgentChannel> {
 public:
  SeagullAgentChannel() {
    CE_SetSelf(this);
    SetChildCreationCount(0);
    CreateValueLink("State");
    CreateVectorLink("Following point");
    CreateLink(Daz_CoreRef::TypeGuid(), "CoreRef", "AgentRef", 1, false);
  }

  void CallChannel() override {
    if (auto* state = dynamic_cast<Daz_FloatChannel*>(GetChild(0)))
      _agent.state = CoreFramework::FloatToInt(state->GetFloat());
    if (auto* point = dynamic_cast<Daz_VectorChannel*>(GetChild(1))) {
      D3DXVECTOR3 p = point->GetVector();
      _agent.followingPointX = p.x;
      _agent.followingPointY = p.y;
      _agent.followingPointZ = p.z;
    }
    if (auto* ref = dynamic_cast<Daz_CoreRef*>(GetChild(2))) ref->SetRef(&_agent);
  }

  float GetFloat() override {
    return (_agent.currentAnimationDone ? 1.0f : 0.0f) + (_agent.selected ? 2.0f : 0.0f);
  }

 private:
  AIAgentSeagull _agent;
};

CHANNEL_PLUGIN_ENTRY(SeagullAgentChannel, "Seagull Agent", kSeagullAgentType, HostTypes::Value)
