// The tagged scene file. For each channel: its type GUID, the host's own data (name, links)
// and the channel's tagged blocks (tag text of any length, 4-byte little-endian size, bytes).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Guid.h"

class R3o_Channel;

class R3oFileSaver {
 public:
  R3oFileSaver();

  bool SaveTag(const char* tag);
  bool SaveBlockSize(unsigned long size);
  bool SaveDataToFile(const void* data, unsigned long size);

  // Scene runtime.
  void BeginChannel(const GUID& type, const std::map<const R3o_Channel*, int32_t>* ids);
  bool EndChannel();  // false when a block got fewer or more bytes than its size said
  bool WriteFile(const std::string& path, std::string& error);
  bool ToBytes(std::vector<uint8_t>& out, std::string& error) const;
  const std::string& Error() const { return _error; }

  // The host's own part of a channel; written by R3o_Channel::SaveChannel.
  std::vector<uint8_t>& HostData() { return _current.hostData; }
  int32_t IdOf(const R3o_Channel* channel) const;
  // Records why the current channel cannot be saved; always false.
  bool ReportError(const std::string& message) { return Fail(message); }
  // A part of a scene is saved alone (a pool group): links to channels it does not hold are
  // saved empty instead of refusing the channel.
  void SetOutsideLinksEmpty(bool empty) { _outsideLinksEmpty = empty; }
  bool OutsideLinksEmpty() const { return _outsideLinksEmpty; }

 private:
  struct Channel {
    GUID type;
    std::vector<uint8_t> hostData;
    std::vector<uint8_t> blocks;
  };
  enum class Step { Tag, Size, Data };

  bool Fail(const std::string& message);

  std::vector<Channel> _channels;
  Channel _current;
  bool _open = false;
  Step _step = Step::Tag;
  uint64_t _remaining = 0;
  const std::map<const R3o_Channel*, int32_t>* _ids = nullptr;
  bool _outsideLinksEmpty = false;
  std::string _error;
};

// Saves the channels in this order as a scene file (a link to a channel not among them is
// refused, or saved empty with outsideLinksEmpty); false with the reason in error.
bool SaveChannelsToFile(const std::vector<R3o_Channel*>& channels, bool outsideLinksEmpty, const std::string& path,
                        std::string& error);

class R3oFileLoader {
 public:
  struct Block {
    std::string tag;
    std::vector<uint8_t> data;
    bool read = false;
  };
  struct Channel {
    GUID type;
    std::vector<uint8_t> hostData;
    std::vector<Block> blocks;
  };

  // Reads and checks the whole file; false with a message for a missing, truncated or
  // corrupt file.
  bool ReadFile(const std::string& path, std::string& error);
  bool Parse(const std::vector<uint8_t>& bytes, std::string& error);

  // Among the current channel's blocks, makes the first unread one with this tag current.
  bool GetInfoIfTag(const char* tag);
  unsigned long GetSizeDataBlock(bool peek = false);
  bool CopyTagDataToPointer(void* destination);
  void SkipCurrentTag();

  // Scene runtime.
  size_t ChannelCount() const { return _channels.size(); }
  const Channel& ChannelAt(size_t i) const { return _channels[i]; }
  void SetCurrentChannel(size_t i);
  const std::vector<uint8_t>& HostData() const;

 private:
  std::vector<Channel> _channels;
  size_t _channel = 0;
  Block* _block = nullptr;
};

// Little-endian helpers for the host's own byte layouts.
void PutU32(std::vector<uint8_t>& out, uint32_t v);
bool GetU32(const std::vector<uint8_t>& in, size_t& pos, uint32_t& v);
