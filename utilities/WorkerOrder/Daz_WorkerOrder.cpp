/*
 * Calls Start or Stop on the linked thread channel when it is called itself, and keeps the chosen
 * command in the saved scene.
 */
#include "Daz_WorkerOrder.h"

#include "Daz_ThreadChannel.h"
#include "OrderCommand.h"
#include "Shared.Zurad.h"

Daz_WorkerOrder::Daz_WorkerOrder() {
  SetChannelName("WorkerOrder");
  SetChildCreationCount(0);
  SetChildCreateType(ordercommand::Link("Thread", Daz_ThreadChannel::TypeGuid(), "Thread"), 0);
}

void Daz_WorkerOrder::CallChannel() {
  if (!CheckRenderCount()) return;
  R3o_Channel* child = GetChild(0);
  // The GUID test must come before the static_cast, which checks nothing itself. A missing or
  // different child ends the call quietly.
  if (!child || !ChannelBaseGuidMatch(child, Daz_ThreadChannel::TypeGuid())) return;
  auto* thread = static_cast<Daz_ThreadChannel*>(child);
  // The fourth and the fifth operations the thread channel adds.
  switch (_command) {
    case StartThread:
      thread->Start();
      break;
    case StopThread:
      thread->Stop();
      break;
  }
}

bool Daz_WorkerOrder::SaveChannel(R3oFileSaver& saver) {
  // The base channel's data goes first and the command after it; LoadChannel reads them in the
  // same order.
  return R3o_Channel::SaveChannel(saver) && ordercommand::Save(saver, "THCO", _command);
}

bool Daz_WorkerOrder::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  // When the base data fails to load, _command keeps its value.
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  _command = static_cast<WorkerOrder>(ordercommand::Load(loader, "THCO"));
  return true;
}

void Daz_WorkerOrder::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_ThreadChannel::TypeGuid(), list);
}

CHANNEL_PLUGIN_ENTRY(Daz_WorkerOrder, "WorkerOrder", Daz_WorkerOrder::TypeGuid(), Daz_WorkerOrder::TypeGuid())
