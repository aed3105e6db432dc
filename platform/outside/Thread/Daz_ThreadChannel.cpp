/*
 * Calls the channels on its one list link over and over from a worker thread. Start launches the
 * worker unless one exists; Stop raises a flag the worker reads between passes, then joins it. The
 * destructor stops it too, since the worker uses this object through a plain pointer.
 */
#include "Daz_ThreadChannel.h"

#include <cstring>

Daz_ThreadChannel::Daz_ThreadChannel() {
  SetChannelName("Thread");
  SetChildCreationCount(0);
  ChildCreation list;
  InitChildCreation(&list);
  list.acceptedType.typeGuid = HostTypes::AnyType;
  std::strcpy(list.acceptedType.name, "any channel");
  std::strcpy(list.linkName, "Channels");
  list.createIndex = -1;
  SetChildCreateType(list, 0);
}

Daz_ThreadChannel::~Daz_ThreadChannel() { Stop(); }

bool Daz_ThreadChannel::IsRunning() { return _thread != nullptr; }
long Daz_ThreadChannel::GetStartCalls() { return _startCalls.load(); }
long Daz_ThreadChannel::GetStopCalls() { return _stopCalls.load(); }

void Daz_ThreadChannel::Start() {
  ++_startCalls;
  if (_thread) return;
  // Reset before the thread exists, or a restarted worker could see the old stop flag and end at
  // once.
  _stop = false;
  _passes = 0;
  _thread = CreateThread(nullptr, 0, &Daz_ThreadChannel::Run, this, 0, nullptr);
}

void Daz_ThreadChannel::Stop() {
  ++_stopCalls;
  if (!_thread) return;
  _stop = true;
  // Waits for the pass under way to finish.
  WaitForSingleObject(_thread, INFINITE);
  CloseHandle(_thread);
  _thread = nullptr;
}

DWORD WINAPI Daz_ThreadChannel::Run(LPVOID self) {
  auto* channel = static_cast<Daz_ThreadChannel*>(self);
  while (!channel->_stop.load()) {
    for (int p = 0; p < channel->GetChildLinkPositionCount(0); ++p)
      if (R3o_Channel* child = channel->GetChildFromLinkPosition(0, p)) child->CallChannel();
    ++channel->_passes;
    Sleep(1);
  }
  return 0;
}

CHANNEL_PLUGIN_ENTRY(Daz_ThreadChannel, "Thread", Daz_ThreadChannel::TypeGuid(), Daz_ThreadChannel::TypeGuid())
