/*
 * Computes a factor times an input value plus a count of linked items, and counts its own activity
 * for the tests. The host gets the type record from GetType and new channels from InitDLL; the
 * constructor then declares the two links that CallChannel reads. CallChannel runs the children
 * before using them and leaves its result in the base class's float. Saving and loading put the
 * factor after the base channel's data, and g_live is shared by all instances.
 */
#include "HostTestGood.h"

#include <cstring>

#include "TestPluginExport.h"

namespace {
int g_live = 0;

ChildCreation MakeLink(const GUID& type, const char* typeName, const char* name, int createIndex) {
  ChildCreation c;
  c.acceptedType.typeGuid = type;
  std::strncpy(c.acceptedType.name, typeName, sizeof(c.acceptedType.name) - 1);
  std::strncpy(c.linkName, name, sizeof(c.linkName) - 1);
  c.createIndex = createIndex;
  return c;
}
}  // namespace

Daz_HostTestGood::Daz_HostTestGood() {
  ++g_live;
  SetChannelName("Doubler");
  SetChildCreationCount(0);
  SetChildCreateType(MakeLink(HostTypes::Value, "Value", "Input", 0), 0);
  // The create index -1 goes with a list link, which can hold several children.
  SetChildCreateType(MakeLink(HostTypes::AnyType, "all types are accepted", "Items", -1), 1);
}

Daz_HostTestGood::~Daz_HostTestGood() { --g_live; }

void Daz_HostTestGood::CallChannel() {
  // A second call in the same render pass ends here, so neither the children nor the counter run
  // twice.
  if (!CheckRenderCount()) return;
  ++_computed;
  float input = 0.0f;
  if (R3o_Channel* child = GetChild(0)) {
    child->CallChannel();
    input = static_cast<Daz_FloatChannel*>(child)->GetFloat();
  }
  int items = 0;
  // Positions without a channel are skipped and add nothing to the count.
  for (int p = 0; p < GetChildLinkPositionCount(1); ++p)
    if (R3o_Channel* item = GetChildFromLinkPosition(1, p)) {
      item->CallChannel();
      ++items;
    }
  SetFloat(_factor * input + static_cast<float>(items));
}

void Daz_HostTestGood::OneTimeInitialize() { ++_initialized; }

bool Daz_HostTestGood::SaveChannel(R3oFileSaver& saver) {
  if (!Daz_FloatChannel::SaveChannel(saver)) return false;
  return saver.SaveTag("FCTR") && saver.SaveBlockSize(4) && saver.SaveDataToFile(&_factor, 4);
}

bool Daz_HostTestGood::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
  if (loader.GetInfoIfTag("FCTR")) {
    // A block that is not 4 bytes long does not fit the float, so it is skipped and the factor
    // keeps its value, as it does when the tag is absent.
    if (loader.GetSizeDataBlock(false) == 4)
      loader.CopyTagDataToPointer(&_factor);
    else
      loader.SkipCurrentTag();
  }
  return true;
}

float Daz_HostTestGood::GetFactor() { return _factor; }
void Daz_HostTestGood::SetFactor(float factor) { _factor = factor; }
int Daz_HostTestGood::GetComputeCount() { return _computed; }
int Daz_HostTestGood::GetInitCount() { return _initialized; }

HOST_TEST_EXPORT ChannelType* GetType() {
  static ChannelType type;
  type = ChannelType();
  std::strncpy(type.name, "Host Test Doubler", 78);
  type.typeGuid = MakeGuid(HOST_TEST_GOOD_GUID);
  type.baseGuid = HostTypes::Value;
  return &type;
}

HOST_TEST_EXPORT R3o_Channel* InitDLL() { return new Daz_HostTestGood; }

// How many channels of this library are alive: the host must delete them through the
// virtual destructor.
HOST_TEST_EXPORT int HostTestGoodLive() { return g_live; }
