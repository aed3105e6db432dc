/*
 * Carries mail statuses from the connection's worker thread to child channels on the thread that
 * runs CallChannel. Link 0 takes the connection and links 1 to 7 the triggers. Each call first
 * brings the receiver's attachment in line with link 0, then empties the receiver, so statuses
 * signalled before the first call are not heard.
 */
#include "Daz_MailHooks.h"


#include "MailChildLink.h"

namespace {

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
    // The status is already popped, so without a child on its link it is dropped.
    // AuthenticationFailed, -3, goes to link -3 + 5 = 2.
    if (R3o_Channel* trigger = GetChild(status + kTriggerOffset)) trigger->CallChannel();
  }
}

void Daz_MailHooks::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(Daz_MailLink::TypeGuid(), list); }

CHANNEL_PLUGIN_ENTRY(Daz_MailHooks, "MailHooks", Daz_MailHooks::TypeGuid(), Daz_MailHooks::TypeGuid())
