/*
 * Turns one selected mail command into a call on the connection channel held by link 0. SetCommand
 * declares the child links that the command needs, and CallChannel later reads those same link
 * numbers through RunConnect or RunSend, so both sides must change together. Inputs that are
 * missing or of the wrong type end a command without a report. Saving writes the host's data and
 * then the command; loading takes them in the same order.
 */
#include "Daz_MailOrder.h"

#include <queue>
#include <string>

#include "Daz_MailEnclosure.h"
#include "Daz_MailLink.h"
#include "MailChildLink.h"

namespace {

ChildCreation ConnectionLink() { return MailChildLink("Connection", "MailLink", Daz_MailLink::TypeGuid()); }
ChildCreation TextLink(const char* name) { return MailChildLink(name, "Text", HostTypes::Text); }

}  // namespace

Daz_MailOrder::Daz_MailOrder() {
  SetChannelName("MailOrder");
  SetCommand(Connect);
}

void Daz_MailOrder::SetCommand(Command command) {
  if (command == _command || command < Connect || command > Send) return;
  _command = command;
  // The connection stays, also one a loading scene has still to attach.
  ChildCreation connection = ConnectionLink();
  // Taken while link 0 still exists, before the count goes to 0 below.
  connection.existingInfo = GetChildCount() > 0 ? GetChildInfo(0) : nullptr;
  connection.hasExistingInfo = connection.existingInfo != nullptr;
  // Link numbers change meaning with the command: link 1 is the server for Connect but the sender
  // for Send, and both are texts. Going through 0 starts the new command without the old inputs.
  SetChildCreationCount(0);
  switch (command) {
    case Connect:
      SetChildCreationCount(5);
      SetChildCreateType(connection, 0);
      SetChildCreateType(TextLink("Server"), 1);
      SetChildCreateType(MailChildLink("Port", "Value", HostTypes::Value), 2);
      SetChildCreateType(TextLink("Username"), 3);
      SetChildCreateType(TextLink("Password"), 4);
      break;
    case Close:
      SetChildCreationCount(1);
      SetChildCreateType(connection, 0);
      break;
    case Send:
      SetChildCreationCount(6);
      SetChildCreateType(connection, 0);
      SetChildCreateType(TextLink("Sender"), 1);
      SetChildCreateType(TextLink("Recpient"), 2);
      SetChildCreateType(TextLink("Subject"), 3);
      SetChildCreateType(TextLink("Message"), 4);
      SetChildCreateType(MailChildLink("Attachments", "MailEnclosure", Daz_MailEnclosure::TypeGuid(), true), 5);
      break;
  }
}

const char* Daz_MailOrder::LinkedText(int link) {
  Daz_StringChannel* text = MailLinkedAs<Daz_StringChannel>(GetChild(link), HostTypes::Text);
  return text ? text->GetString() : nullptr;
}

void Daz_MailOrder::CallChannel() {
  if (!CheckRenderCount()) return;
  // The type check here is what permits the static_cast of link 0 in RunConnect and RunSend, so
  // neither may be called without it.
  Daz_MailLink* connection = MailLinkedAs<Daz_MailLink>(GetChild(0), Daz_MailLink::TypeGuid());
  if (!connection) return;
  switch (_command) {
    case Connect:
      RunConnect();
      break;
    case Close:
      connection->CloseConnection();
      break;
    case Send:
      RunSend();
      break;
  }
}

void Daz_MailOrder::RunConnect() {
  const char* server = LinkedText(1);
  if (!server) return;
  uint16_t port = 25;
  // An empty port link falls back to 25, the standard SMTP port, but a linked channel of another
  // type cancels the command.
  if (R3o_Channel* linked = GetChild(2)) {
    Daz_FloatChannel* value = MailLinkedAs<Daz_FloatChannel>(linked, HostTypes::Value);
    if (!value) return;
    const float v = value->GetFloat();
    // Written so that a value that is not a number fails too.
    if (!(v >= 0.0f && v <= 65535.0f)) return;
    // The range test keeps this conversion defined. A fraction is cut off, so 587.9 gives 587.
    port = static_cast<uint16_t>(v);
  }
  const char* user = LinkedText(3);
  const char* password = LinkedText(4);
  // A user name without a password, or the reverse, is passed on as two empty texts.
  const bool login = user && password;
  static_cast<Daz_MailLink*>(GetChild(0))
      ->MakeConnection(server, port, login ? user : "", login ? password : "");
}

void Daz_MailOrder::RunSend() {
  const char* sender = LinkedText(1);
  const char* recipients = LinkedText(2);
  if (!sender || !recipients) return;
  const char* subject = LinkedText(3);
  const char* message = LinkedText(4);
  // Enclosures keep the order of their link positions. The queue holds plain pointers and owns
  // nothing.
  std::queue<Daz_MailEnclosure*> attachments;
  for (int p = 0; p < GetChildLinkPositionCount(5); ++p)
    if (Daz_MailEnclosure* enclosure =
            MailLinkedAs<Daz_MailEnclosure>(GetChildFromLinkPosition(5, p), Daz_MailEnclosure::TypeGuid()))
      attachments.push(enclosure);
  static_cast<Daz_MailLink*>(GetChild(0))
      ->SendMail(sender, recipients, subject ? subject : "", message ? message : "", attachments);
}

bool Daz_MailOrder::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  const int32_t command = _command;
  return saver.SaveTag("SCMD") && saver.SaveBlockSize(sizeof(command)) &&
         saver.SaveDataToFile(&command, sizeof(command));
}

bool Daz_MailOrder::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  // The host's part first: a file it refuses leaves the command as it was. The saved
  // children reach the links the command declares after it.
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  if (loader.GetInfoIfTag("SCMD")) {
    // Starts at -1 so that a block of the wrong size is reported as [-1], while a readable but
    // unknown value is reported as itself. Either way the load still succeeds and the current
    // command stays.
    int32_t command = -1;
    if (loader.GetSizeDataBlock() == sizeof(command) && loader.CopyTagDataToPointer(&command) &&
        command >= Connect && command <= Send) {
      SetCommand(static_cast<Command>(command));
    } else {
      loader.SkipCurrentTag();
      ShowDebugMessage(("Daz_MailOrder::LoadChannel().ModeNotRecognized[" + std::to_string(command) + "]").c_str(), 1);
    }
  }
  return true;
}

void Daz_MailOrder::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Text, list);
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(Daz_MailLink::TypeGuid(), list);
}

CHANNEL_PLUGIN_ENTRY(Daz_MailOrder, "MailOrder", Daz_MailOrder::TypeGuid(), Daz_MailOrder::TypeGuid())
