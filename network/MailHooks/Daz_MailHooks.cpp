#include "Daz_MailHooks.h"

#include <cstring>

#include "MailChildLink.h"

namespace {

ChannelType& MailHooksType() {
  static ChannelType type;
  return type;
}

// Trigger links by index: the status of link i is i - 5.
const char* const kTriggerNames[] = {"Sending mail failed", "Authentication failed", "Greeting failed",
                                     "Connecting failed",   "Connection closed",     "Connecting succeeded",
                                     "Sending mail succeeded"};

}  // namespace

Daz_MailHooks::Daz_MailHooks() {
  SetChannelName("MailHooks");
  SetChildCreationCount(8);
  SetChildCreateType(MailChildLink("Connection", "MailLink", Daz_MailLink::TypeGuid()), 0);
  for (int i = 0; i < 7; ++i) {
    // Any channel may be triggered: the all-types GUID with an empty type text.
    ChildCreation trigger = MailChildLink(kTriggerNames[i], "", HostTypes::AnyType);
    SetChildCreateType(trigger, i + 1);
  }
}

void Daz_MailHooks::CallChannel() {
  if (!CheckRenderCount()) return;
  Daz_MailLink* linked = MailLinkedAs<Daz_MailLink>(GetChild(0), Daz_MailLink::TypeGuid());
  Daz_MailLink* attached = _receiver.GetConnection();
  if (linked != attached) {
    if (attached) attached->DetachReceiver(&_receiver);
    if (linked) linked->AttachReceiver(&_receiver);
  }
  while (!_receiver.Empty()) {
    const int status = _receiver.Pop();
    if (status < SendingMailFailed || status > MailSent) continue;
    if (R3o_Channel* trigger = GetChild(status + kTriggerOffset)) trigger->CallChannel();
  }
}

void Daz_MailHooks::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_MailLink::TypeGuid(), list); }

extern "C" PLUGIN_EXPORT ChannelType* GetType() {
  ChannelType& type = MailHooksType();
  std::strncpy(type.name, "MailHooks", sizeof(type.name) - 1);
  type.typeGuid = Daz_MailHooks::TypeGuid();
  type.baseGuid = Daz_MailHooks::TypeGuid();
  type.type = 7;
  type.reserved = 0;
  return &type;
}

extern "C" PLUGIN_EXPORT R3o_Channel* InitDLL() { return new Daz_MailHooks; }
