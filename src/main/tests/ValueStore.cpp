// Test plug-in: a later-generation channel that saves single values and reads them back.
#include "ChannelExtension.h"
#include "PluginExport.h"
#include "ValueStoreProbe.h"

class Daz_ValueStore;
CHANNEL_CLASS_NAME(Daz_ValueStore);

class Daz_ValueStore : public Daz_FloatChannel,
                       public ChannelExtension<Daz_ValueStore, ChannelGeneration::Later>,
                       public ValueStoreProbe {
 public:
  Daz_ValueStore() { CE_SetSelf(this); }

  StoreValues& Values() override { return _values; }
  StoreResults& Results() override { return _results; }
  // The cast to ValueStoreProbe* comes before the change to void*, because that base has its own
  // address inside the object; a reader casting the void* straight back to ValueStoreProbe* needs
  // exactly that address.
  void* GetFeedbackClass() override { return static_cast<ValueStoreProbe*>(this); }

  // The base class's data goes first, as LoadChannel expects it; the chain stops at the first
  // write that fails.
  bool SaveChannel(R3oFileSaver& saver) override {
    if (!Daz_FloatChannel::SaveChannel(saver)) return false;
    const uint8_t wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const char raw[3] = {'a', 'b', 'c'};
    const char innerZero[5] = {'a', 'b', '\0', 'c', 'd'};
    return SaveChannelValue(saver, "INTV", _values.integer) &&
           SaveChannelValue(saver, "LNGV", _values.signedLong) &&
           SaveChannelValue(saver, "ULNV", _values.unsignedLong) &&
           SaveChannelValue(saver, "BOOL", _values.flag) && SaveChannelValue(saver, "TEXT", _values.text) &&
           SaveRaw(saver, "WIDE", wide, sizeof(wide)) && SaveRaw(saver, "RAWT", raw, sizeof(raw)) &&
           SaveRaw(saver, "ZTXT", innerZero, sizeof(innerZero)) && SaveRaw(saver, "EMPT", nullptr, 0) &&
           SaveChannelValue(saver, "NZBL", 7);
  }

  // Only a failure of the base class fails the load. The outcome of each field goes into _results,
  // and the tags are asked for in the order they were saved.
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override {
    if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
    StoreResults& r = _results;
    r.integerRead = ReadChannelValue(loader, "INTV", _values.integer);
    r.signedLongRead = ReadChannelValue(loader, "LNGV", _values.signedLong);
    r.unsignedLongRead = ReadChannelValue(loader, "ULNV", _values.unsignedLong);
    r.flagRead = ReadChannelValue(loader, "BOOL", _values.flag);
    r.textRead = ReadChannelValue(loader, "TEXT", _values.text);
    int missing = 0;
    // NONE is never saved, so this asks for a tag that is not there while WIDE is the next block.
    r.missingRead = ReadChannelValue(loader, "NONE", missing);
    r.wideRead = ReadChannelValue(loader, "WIDE", r.wideTarget);
    r.widePendingAfter = loader.GetInfoIfTag("WIDE");
    r.rawTextRead = ReadChannelValue(loader, "RAWT", r.rawText);
    r.innerZeroRead = ReadChannelValue(loader, "ZTXT", r.innerZeroText);
    r.emptyRead = ReadChannelValue(loader, "EMPT", r.emptyText);
    r.nonZeroFlagRead = ReadChannelValue(loader, "NZBL", r.nonZeroFlag);
    return true;
  }

 private:
  // Writes the tag, the size and the bytes directly, so a block can lack a terminator. With size 0
  // the null data pointer is never handed on.
  static bool SaveRaw(R3oFileSaver& saver, const char* tag, const void* data, unsigned long size) {
    return saver.SaveTag(tag) && saver.SaveBlockSize(size) && (size == 0 || saver.SaveDataToFile(data, size));
  }

  StoreValues _values;
  StoreResults _results;
};

// The display name has 83 characters; FillChannelType keeps 78, which ends it at "characters".
CHANNEL_PLUGIN_ENTRY_EX(Daz_ValueStore, VALUE_STORE_DISPLAY_NAME, MakeGuid(VALUE_STORE_TYPE), HostTypes::Value, 7, 1)
