/*
 * Declares three links and, after a load, declares them all again, either handing back the
 * ChildInfo records the base load left or starting without them. DeclareLinks serves both the
 * constructor, which has no records to pass, and LoadChannel. The flag _useInfo is saved with the
 * channel, so the file decides which way its own load goes.
 */
#include "HostTestRelink.h"

#include <cstring>

#include "FileIO.h"
#include "TestPluginExport.h"

namespace {
const int kLinks = 3;
}

Daz_HostTestRelink::Daz_HostTestRelink() {
  SetChannelName("Relink");
  SetChildCreationCount(0);
  DeclareLinks(nullptr);
}

// Link 0 "First" and 2 "Third" take one value each; link 1 "Many" is a list of any type.
void Daz_HostTestRelink::DeclareLinks(ChildInfo* const* infos) {
  static const char* names[kLinks] = {"First", "Many", "Third"};
  for (int i = 0; i < kLinks; ++i) {
    ChildCreation c;
    bool list = i == 1;
    c.acceptedType.typeGuid = list ? HostTypes::AnyType : HostTypes::Value;
    std::strncpy(c.acceptedType.name, list ? "all types are accepted" : "Value", 79);
    std::strncpy(c.linkName, names[i], 99);
    c.createIndex = list ? -1 : i;
    if (infos && infos[i]) {
      c.existingInfo = infos[i];
      c.hasExistingInfo = 1;
    }
    SetChildCreateType(c, i);
  }
}

bool Daz_HostTestRelink::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  uint8_t use = _useInfo ? 1 : 0;
  return saver.SaveTag("INFO") && saver.SaveBlockSize(1) && saver.SaveDataToFile(&use, 1);
}

bool Daz_HostTestRelink::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  uint8_t use = 1;
  // A missing tag or a block of another size leaves the 1 set above, so existing records are used
  // by default.
  if (loader.GetInfoIfTag("INFO") && loader.GetSizeDataBlock(false) == 1) loader.CopyTagDataToPointer(&use);
  _useInfo = use != 0;
  ChildInfo* infos[kLinks] = {};
  // Records are gathered before the links are reset. Slots beyond the child count stay null, and
  // DeclareLinks declares those links without existing info.
  if (_useInfo)
    for (int i = 0; i < kLinks && i < GetChildCount(); ++i) infos[i] = GetChildInfo(i);
  SetChildCreationCount(0);
  DeclareLinks(infos);
  return true;
}

void Daz_HostTestRelink::SetUseExistingInfo(bool use) { _useInfo = use; }
bool Daz_HostTestRelink::UsesExistingInfo() { return _useInfo; }

HOST_TEST_EXPORT ChannelType* GetType() {
  static ChannelType type;
  type = ChannelType();
  std::strncpy(type.name, "Host Test Relink", 78);
  type.typeGuid = MakeGuid(HOST_TEST_RELINK_GUID);
  type.baseGuid = type.typeGuid;
  return &type;
}

HOST_TEST_EXPORT R3o_Channel* InitDLL() { return new Daz_HostTestRelink; }
