/*
 * Writes channels to a scene file and reads them back. The file is an 8-byte mark and a channel
 * count, then for each channel a 16-byte type, its host data and its blocks, both preceded by
 * their size. A block is a tag and a run of bytes, each with its length in front. The saver
 * enforces the order tag, size, data within BeginChannel and EndChannel, and the loader checks
 * each length before use. Reading goes by tag: select a channel, find a block, then copy or skip
 * it.
 */
#include "FileIO.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "R3o_Channel.h"

namespace {
const char kMagic[8] = {'R', '3', 'O', 'S', 'C', 'N', '0', '1'};
const uint32_t kMaxTagLength = 256;
}  // namespace

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // The lowest byte goes first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool GetU32(const std::vector<uint8_t>& in, size_t& pos, uint32_t& v) {
  // Testing pos first keeps the unsigned subtraction from wrapping. On failure neither pos nor v
  // has changed.
  if (pos > in.size() || in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
  pos += 4;
  return true;
}

// Saver.

R3oFileSaver::R3oFileSaver() : _current{} {}

bool R3oFileSaver::Fail(const std::string& message) {
  // Only the first error is kept, since later ones are often its consequences. It stays set and
  // makes ToBytes refuse the whole file.
  if (_error.empty()) _error = message;
  return false;
}

// Starts a block. The previous one must be finished, or the loader would take the new tag's bytes
// for its data.
bool R3oFileSaver::SaveTag(const char* tag) {
  if (!_open) return Fail("SaveTag outside a channel");
  if (!tag || !*tag) return Fail("SaveTag with an empty tag");
  size_t length = std::strlen(tag);
  if (length > kMaxTagLength) return Fail(std::string("tag too long: ") + tag);
  if (_step == Step::Data && _remaining > 0) return Fail("block before tag '" + std::string(tag) + "' is short");
  if (_step == Step::Size) return Fail("tag before '" + std::string(tag) + "' has no block size");
  PutU32(_current.blocks, static_cast<uint32_t>(length));
  _current.blocks.insert(_current.blocks.end(), tag, tag + length);
  _step = Step::Size;
  return true;
}

bool R3oFileSaver::SaveBlockSize(unsigned long size) {
  if (!_open || _step != Step::Size) return Fail("block size without a tag");
  // This can only trigger where unsigned long is wider than 32 bits; the size field in the file is
  // always 32.
  if (size > 0xFFFFFFFFul) return Fail("block larger than 4 GiB");
  PutU32(_current.blocks, static_cast<uint32_t>(size));
  _remaining = size;
  // An empty block is complete at once, so no SaveDataToFile call is expected for it.
  _step = size == 0 ? Step::Tag : Step::Data;
  return true;
}

bool R3oFileSaver::SaveDataToFile(const void* data, unsigned long size) {
  if (!_open || _step != Step::Data) return Fail("data without a block size");
  if (size > _remaining) return Fail("more data than the block size");
  if (size > 0 && !data) return Fail("null data");
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  _current.blocks.insert(_current.blocks.end(), bytes, bytes + size);
  // A block may be filled in pieces: a size of 10 written as 4 and 6 leaves 6, then 0, which
  // closes it.
  _remaining -= size;
  if (_remaining == 0) _step = Step::Tag;
  return true;
}

void R3oFileSaver::BeginChannel(const GUID& type, const std::map<const R3o_Channel*, int32_t>* ids) {
  _current = Channel{};
  _current.type = type;
  // The map is borrowed, not copied, and must stay alive as long as IdOf may be called.
  _ids = ids;
  _open = true;
  _step = Step::Tag;
  _remaining = 0;
}

bool R3oFileSaver::EndChannel() {
  // Anything but Step::Tag means a tag still lacks its size or a block lacks some of its data.
  bool complete = _step == Step::Tag;
  if (!complete) Fail("a block of the last channel is incomplete");
  _channels.push_back(std::move(_current));
  _current = Channel{};
  _open = false;
  return complete && _error.empty();
}

// Gives a linked channel's number in the file, or -1 for a null link or a channel that is not
// being saved.
int32_t R3oFileSaver::IdOf(const R3o_Channel* channel) const {
  if (!channel || !_ids) return -1;
  auto it = _ids->find(channel);
  return it == _ids->end() ? -1 : it->second;
}

bool R3oFileSaver::ToBytes(std::vector<uint8_t>& out, std::string& error) const {
  if (!_error.empty()) {
    error = _error;
    return false;
  }
  out.assign(kMagic, kMagic + sizeof(kMagic));
  PutU32(out, static_cast<uint32_t>(_channels.size()));
  for (const Channel& c : _channels) {
    uint8_t guid[16];
    GuidToBytes(c.type, guid);
    out.insert(out.end(), guid, guid + 16);
    PutU32(out, static_cast<uint32_t>(c.hostData.size()));
    out.insert(out.end(), c.hostData.begin(), c.hostData.end());
    PutU32(out, static_cast<uint32_t>(c.blocks.size()));
    out.insert(out.end(), c.blocks.begin(), c.blocks.end());
  }
  return true;
}

bool R3oFileSaver::WriteFile(const std::string& path, std::string& error) {
  std::vector<uint8_t> out;
  // The bytes are built before the file is opened, so a failed save does not truncate an existing
  // file.
  if (!ToBytes(out, error)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    error = "cannot open '" + path + "' for writing";
    return false;
  }
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

// Saves the channels in list order and stops at the first that fails, before any file is opened.
// Entries must not be null.
bool SaveChannelsToFile(const std::vector<R3o_Channel*>& channels, bool outsideLinksEmpty, const std::string& path,
                        std::string& error) {
  std::map<const R3o_Channel*, int32_t> ids;
  // A channel's number is its position in the list, and the map is filled before any saving so
  // that links to later channels resolve too.
  for (size_t i = 0; i < channels.size(); ++i) ids[channels[i]] = static_cast<int32_t>(i);
  R3oFileSaver saver;
  saver.SetOutsideLinksEmpty(outsideLinksEmpty);
  for (R3o_Channel* c : channels) {
    ChannelType* type = c->GetChannelType();
    saver.BeginChannel(type ? type->typeGuid : GUID{}, &ids);
    bool saved = c->SaveChannel(saver);
    // EndChannel runs even when SaveChannel failed, so that an unfinished block also shows up in
    // the message.
    bool complete = saver.EndChannel();
    if (!saved || !complete) {
      const char* name = c->GetChannelName();
      error = "channel '" + std::string(name ? name : "") + "' could not be saved" +
              (saver.Error().empty() ? "" : ": " + saver.Error());
      return false;
    }
  }
  return saver.WriteFile(path, error);
}

// Loader.

bool R3oFileLoader::ReadFile(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open '" + path + "'";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!Parse(bytes, error)) {
    error = "'" + path + "': " + error;
    return false;
  }
  return true;
}

bool R3oFileLoader::Parse(const std::vector<uint8_t>& bytes, std::string& error) {
  // Old contents go first, so a failed parse leaves the loader empty instead of holding the
  // previous file.
  _channels.clear();
  _channel = 0;
  _block = nullptr;
  if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
    error = "not a scene file";
    return false;
  }
  size_t pos = sizeof(kMagic);
  uint32_t count = 0;
  if (!GetU32(bytes, pos, count)) {
    error = "truncated header";
    return false;
  }
  // Every channel takes at least 24 bytes (type, two sizes): a claimed count beyond that is corrupt.
  if (count > (bytes.size() - pos) / 24) {
    error = "channel count " + std::to_string(count) + " exceeds the file";
    return false;
  }
  // The check above bounds this allocation: in a 100-byte file 88 bytes follow the header, so at
  // most 3 channels pass.
  std::vector<Channel> channels(count);
  for (uint32_t i = 0; i < count; ++i) {
    Channel& c = channels[i];
    std::string where = "channel " + std::to_string(i) + ": ";
    // pos never passes the end, because each advance is checked beforehand; that keeps these
    // subtractions from wrapping.
    if (bytes.size() - pos < 16) {
      error = where + "truncated type";
      return false;
    }
    c.type = GuidFromBytes(bytes.data() + pos);
    pos += 16;
    uint32_t hostSize = 0;
    if (!GetU32(bytes, pos, hostSize) || hostSize > bytes.size() - pos) {
      error = where + "truncated host data";
      return false;
    }
    c.hostData.assign(bytes.begin() + pos, bytes.begin() + pos + hostSize);
    pos += hostSize;
    uint32_t blockBytes = 0;
    if (!GetU32(bytes, pos, blockBytes) || blockBytes > bytes.size() - pos) {
      error = where + "truncated blocks";
      return false;
    }
    // Blocks are parsed from their own copy, so a wrong length inside one channel cannot run into
    // the next.
    std::vector<uint8_t> region(bytes.begin() + pos, bytes.begin() + pos + blockBytes);
    pos += blockBytes;
    size_t r = 0;
    while (r < region.size()) {
      uint32_t tagLength = 0;
      // An empty tag or one over 256 bytes is refused, matching what SaveTag can write.
      if (!GetU32(region, r, tagLength) || tagLength == 0 || tagLength > kMaxTagLength ||
          tagLength > region.size() - r) {
        error = where + "corrupt tag";
        return false;
      }
      Block b;
      b.tag.assign(reinterpret_cast<const char*>(region.data() + r), tagLength);
      r += tagLength;
      uint32_t size = 0;
      if (!GetU32(region, r, size) || size > region.size() - r) {
        error = where + "block '" + b.tag + "' is truncated";
        return false;
      }
      b.data.assign(region.begin() + r, region.begin() + r + size);
      r += size;
      c.blocks.push_back(std::move(b));
    }
  }
  if (pos != bytes.size()) {
    error = "trailing bytes after the last channel";
    return false;
  }
  // Channels are stored only once the whole file has passed.
  _channels = std::move(channels);
  return true;
}

void R3oFileLoader::SetCurrentChannel(size_t i) {
  // The index is not checked here; HostData and GetInfoIfTag treat one out of range as a channel
  // without content.
  _channel = i;
  _block = nullptr;
}

const std::vector<uint8_t>& R3oFileLoader::HostData() const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<uint8_t> empty;
  return _channel < _channels.size() ? _channels[_channel].hostData : empty;
}

// Selects the first unread block with this tag. As copying or skipping marks a block as read,
// repeated calls step through blocks of the same tag in file order.
bool R3oFileLoader::GetInfoIfTag(const char* tag) {
  _block = nullptr;
  if (!tag || _channel >= _channels.size()) return false;
  for (Block& b : _channels[_channel].blocks)
    if (!b.read && b.tag == tag) {
      _block = &b;
      return true;
    }
  return false;
}

// Returns 0 both for an empty block and when none is selected, so the result of GetInfoIfTag has
// to tell them apart.
unsigned long R3oFileLoader::GetSizeDataBlock(bool) { return _block ? static_cast<unsigned long>(_block->data.size()) : 0; }

// Copies the whole block, so the destination needs room for GetSizeDataBlock bytes; it may be null
// only for an empty block. Success also ends the selection, and a second copy needs a new
// GetInfoIfTag.
bool R3oFileLoader::CopyTagDataToPointer(void* destination) {
  if (!_block || (!destination && !_block->data.empty())) return false;
  if (!_block->data.empty()) std::memcpy(destination, _block->data.data(), _block->data.size());
  _block->read = true;
  _block = nullptr;
  return true;
}

void R3oFileLoader::SkipCurrentTag() {
  // Marked as read without copying, so the next search for this tag moves past it.
  if (_block) _block->read = true;
  _block = nullptr;
}
