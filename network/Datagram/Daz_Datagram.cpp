/*
 * Keeps a packet's fields in one bit stream: the Write overloads append to it and the Read
 * overloads take from its read offset. Nothing in the stream names a field's type, so the reader
 * has to call the overloads in the order of the writes. The value at the front, or right behind a
 * leading clock header, shrinks to a single byte; one flag for writing and one for reading tell
 * whether such a header is there. SetData swaps in bytes owned by someone else and ends writing,
 * and KeepOwnCopyOf has to run before that owner releases them.
 */
#include "Daz_Datagram.h"

#include <new>
#include <string>

#include "Defines/FloatToInt.h"
#include "Defines/UsefulDefines.h"
#include "GetTime.h"
#include "RakNetTypes.h"

namespace {
// 8 bits for the leading id and 32 for the clock.
constexpr uint32_t kHeaderBits = 40;
}

Daz_Datagram::Daz_Datagram() { SetChannelName("Datagram"); }

// The flags describe the stream's content and must go with it: a copy holding just a clock header
// would otherwise write its first value as a float.
Daz_Datagram::Daz_Datagram(const Daz_Datagram& other)
    : R3o_Channel(other),
      _stream(other._stream),
      _readOnly(other._readOnly),
      _timeStampWritten(other._timeStampWritten),
      _headerReadFromStart(other._headerReadFromStart) {}

Daz_Datagram& Daz_Datagram::operator=(const Daz_Datagram& other) {
  if (this != &other) {
    R3o_Channel::operator=(other);
    _stream = other._stream;
    _readOnly = other._readOnly;
    _timeStampWritten = other._timeStampWritten;
    _headerReadFromStart = other._headerReadFromStart;
  }
  return *this;
}

Daz_Datagram::~Daz_Datagram() = default;

// The read-only mark stays, so an emptied received packet still refuses writes.
void Daz_Datagram::Reset() {
  _stream.Reset();
  _timeStampWritten = 0;
  _headerReadFromStart = false;
}

int Daz_Datagram::Write(Daz_FloatChannel* channel) {
  if (!channel || _readOnly) return 1;
  const float v = channel->GetFloat();
  const uint32_t bytesUsed = _stream.GetNumberOfBytesUsed();
  // The size alone is not enough: an id byte and one float also make 5 bytes, and the value after
  // them must stay a float.
  if (bytesUsed == 0 || (bytesUsed == 5 && _timeStampWritten))
    _stream.Write(CoreFramework::FloatToByte(v + 100.0f));
  else
    _stream.Write(v);
  return 0;
}

int Daz_Datagram::Write(Daz_StringChannel* channel) {
  if (!channel || _readOnly) return 1;
  const char* text = channel->GetString();
  if (!text) return 3;
  const size_t n = std::strlen(text) + 1;
  if (n == 0) return 4;
  // Past 2^24 a float can't hold each whole number: 2^24 + 1 would arrive as 2^24 and leave the
  // last byte to be read as the next field.
  if (n > kMaxTextField) return 2;
  _stream.Write(static_cast<float>(n));
  _stream.Write(text, static_cast<unsigned int>(n));
  return 0;
}

int Daz_Datagram::Write(Daz_VectorChannel* channel) {
  if (!channel || _readOnly) return 1;
  const D3DXVECTOR3 v = channel->GetVector();
  _stream.Write(v.x);
  _stream.Write(v.y);
  _stream.Write(v.z);
  return 0;
}

int Daz_Datagram::Write(Daz_MatrixChannel* channel) {
  if (!channel || _readOnly) return 1;
  const D3DXMATRIX m = channel->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) _stream.Write(m.m[r][c]);
  return 0;
}

// The time comes from the library's clock; the channel itself is just checked for null.
int Daz_Datagram::Write(Daz_WireClock* clock) {
  if (!clock || _readOnly) return 1;
  _stream.Write(static_cast<unsigned char>(ID_TIMESTAMP));
  _stream.Write(static_cast<uint32_t>(RakNet::GetTime()));
  _timeStampWritten = 1;
  return 0;
}

// Offset 40 is also reached after an id byte and one float, so it counts just when a header was
// read from the start.
bool Daz_Datagram::AtIdByte() const {
  const uint32_t offset = _stream.GetReadOffset();
  return offset == 0 || (offset == kHeaderBits && _headerReadFromStart);
}

// The zero set beforehand is what a read past the end returns.
float Daz_Datagram::ReadFloat() {
  float f = 0.0f;
  _stream.Read(f);
  return f;
}

int Daz_Datagram::Read(Daz_FloatChannel* channel) {
  if (!channel) return 1;
  if (AtIdByte()) {
    unsigned char id = 0;
    _stream.Read(id);
    channel->SetFloat(static_cast<float>(id) - 100.0f);
  } else {
    channel->SetFloat(ReadFloat());
  }
  return 0;
}

int Daz_Datagram::Read(Daz_StringChannel* channel) {
  if (!channel) return 1;
  AppendLogLine(kLogFile, FormatString("[packet:%p][ReadString]\n", static_cast<void*>(this)));
  // A float outside the range of int comes back as the lowest int, so the test for negative
  // lengths catches it too.
  const int n = CoreFramework::FloatToInt(ReadFloat());
  AppendLogLine(kLogFile, FormatString("BitStream().Read(fLength) = %d\n", n));
  // A hostile length must not allocate: a length the packet cannot hold gives the empty text
  // and consumes the rest.
  if (n < 0 || static_cast<uint32_t>(n) > _stream.GetNumberOfUnreadBits() / 8u) {
    // The fields that follow then read as zero instead of taking leftover text bytes for numbers.
    _stream.IgnoreBits(_stream.GetNumberOfUnreadBits());
    channel->SetString("");
    AppendLogLine(kLogFile, FormatString("pSC->SetString() OK.\n"));
    return 0;
  }
  // One byte more than the field holds, because the received bytes need not end in a NUL.
  char* buffer = new (std::nothrow) char[static_cast<size_t>(n) + 1];
  if (!buffer) return 2;
  if (n > 0) _stream.Read(buffer, static_cast<unsigned int>(n));
  buffer[n] = '\0';
  for (int i = 0; i < n; ++i) {
    const char one[2] = {buffer[i], '\0'};
    AppendLogLine(kLogFile, one);
    AppendLogLine(kLogFile, "\n");
  }
  channel->SetString(buffer);
  delete[] buffer;
  AppendLogLine(kLogFile, FormatString("pSC->SetString() OK.\n"));
  return 0;
}

int Daz_Datagram::Read(Daz_VectorChannel* channel) {
  if (!channel) return 1;
  D3DXVECTOR3 v;
  v.x = ReadFloat();
  v.y = ReadFloat();
  v.z = ReadFloat();
  channel->SetVector(v);
  return 0;
}

int Daz_Datagram::Read(Daz_MatrixChannel* channel) {
  if (!channel) return 1;
  D3DXMATRIX m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = ReadFloat();
  channel->SetMatrix(m);
  return 0;
}

int Daz_Datagram::Read(Daz_WireClock* clock) {
  if (!clock) return 1;
  const bool atStart = _stream.GetReadOffset() == 0;
  unsigned char id = 0;
  uint32_t time = 0;
  _stream.Read(id);
  _stream.Read(time);
  // Needs both a start at 0 and an end at bit 40, so a header cut short or one further inside does
  // not set it.
  _headerReadFromStart = atStart && _stream.GetReadOffset() == kHeaderBits;
  return 0;
}

int Daz_Datagram::SetData(unsigned char* data, unsigned int bits) {
  if (!data) return 1;
  _stream.SetView(data, bits);
  _headerReadFromStart = false;
  // Later calls skip this, which leaves a name given in the meantime alone.
  if (!_readOnly) {
    _readOnly = 1;
    SetChannelName("Datagram [read-only]");
  }
  return 0;
}

// A packet that has its own bytes, or has been given others since, is left as it is.
void Daz_Datagram::KeepOwnCopyOf(const unsigned char* data) {
  if (data && !_stream.IsOwningData() && _stream.GetData() == data) _stream.TakeOwnCopy();
}

CHANNEL_PLUGIN_ENTRY(Daz_Datagram, "Datagram", Daz_Datagram::TypeGuid(), Daz_Datagram::TypeGuid())
