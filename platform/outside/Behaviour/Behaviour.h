// Stand-in of the outside behaviour channel: it holds a crowd behaviour made by its registered
// name and binds the behaviour's parameters to the channels on its parameter link. LiveBehaviour
// is a crowd behaviour that runs a host channel.
#pragma once
#include "Crowd.h"
#include "PluginExport.h"
#include "R3o_Channel.h"

class PLUGIN_EXPORT Daz_Behaviour : public R3o_Channel {
 public:
  static const GUID& TypeGuid();
  enum Links { LINK_NAME = 0, LINK_DEBUG = 1, LINK_PARAMETERS = 2 };

  Daz_Behaviour();
  ~Daz_Behaviour() override;

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

  // The behaviour named by the text on the name link; null when no factory has that name.
  const Util::RefCountPtr<Crowd::Behaviour>& GetBehaviour();
  // Binds each bound (owner 2) parameter to the channel on the parameter link of the same name.
  void LinkParameters();

 private:
  Util::RefCountPtr<Crowd::Behaviour> behaviour;
  std::string madeFrom;
};

class PLUGIN_EXPORT LiveBehaviour : public Crowd::Behaviour {
 public:
  LiveBehaviour(R3o_Channel* linked, R3o_Channel* owner, int linkIndex, int position);
  // Calls the channel now at the link position; nothing when the position is empty.
  void ProcessMembers(std::vector<Crowd::Member>& members, Crowd::Member& current) override;

  R3o_Channel* GetLinkedChannel() const { return linked; }
  int GetLinkIndex() const { return linkIndex; }
  int GetLinkPosition() const { return position; }

 private:
  R3o_Channel* linked;
  R3o_Channel* owner;
  int linkIndex;
  int position;
};
