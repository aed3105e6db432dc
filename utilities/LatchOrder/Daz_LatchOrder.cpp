/*
 * Waits for or releases the mutex of the linked channel on each call, as the command saved with
 * this channel says. Waiting blocks the calling thread until it owns the mutex, and that same
 * thread must release it, once for each wait.
 */
#include "Daz_LatchOrder.h"

#include "Daz_Latch.h"
#include "OrderCommand.h"
#include "Shared.Zurad.h"

Daz_LatchOrder::Daz_LatchOrder() {
  SetChannelName("LatchOrder");
  SetChildCreationCount(0);
  SetChildCreateType(ordercommand::Link("Mutex", Daz_Latch::TypeGuid(), "Latch"), 0);
}

void Daz_LatchOrder::CallChannel() {
  R3o_Channel* child = GetChild(0);
  // The type is checked before the static_cast, which checks nothing itself.
  if (!child || !ChannelBaseGuidMatch(child, Daz_Latch::TypeGuid())) return;
  HANDLE mutex = static_cast<Daz_Latch*>(child)->GetMutex();
  switch (_command) {
    case Wait:
      WaitForSingleObject(mutex, INFINITE);
      break;
    case Release:
      // Fails, changing nothing, on a thread that does not own it.
      ReleaseMutex(mutex);
      break;
  }
}

bool Daz_LatchOrder::SaveChannel(R3oFileSaver& saver) {
  return R3o_Channel::SaveChannel(saver) && ordercommand::Save(saver, "MUCO", _command);
}

bool Daz_LatchOrder::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  // A scene without this block loads as 0, which is Wait.
  _command = static_cast<MutexCommand>(ordercommand::Load(loader, "MUCO"));
  return true;
}

void Daz_LatchOrder::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_Latch::TypeGuid(), list); }

CHANNEL_PLUGIN_ENTRY(Daz_LatchOrder, "LatchOrder", Daz_LatchOrder::TypeGuid(), Daz_LatchOrder::TypeGuid())
